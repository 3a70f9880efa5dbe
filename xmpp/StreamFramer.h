// Cuts the received byte stream into complete top-level units: the stream
// opening (declaration and stream start tag), each complete child element of
// the stream, and the stream's end tag. Bytes may arrive in any split; an
// incomplete tail waits for the next Append.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class StreamFramer {
  public:
    enum class Result { Unit, NeedMore, Error };

    static constexpr std::size_t kMaxUnit = 1 << 20;

    explicit StreamFramer(std::size_t maxUnit = kMaxUnit) : maxUnit_(maxUnit) {}

    void Append(std::string_view bytes);
    // Hands out the next complete unit. Error is final until Reset: the text
    // cannot be XML, or a unit outgrew the limit.
    Result Next(std::string& unit);
    // Forgets everything, for a new connection.
    void Reset();

    // Bytes held, the incomplete tail included.
    std::size_t Buffered() const { return buf_.size() - begin_; }
    bool Failed() const { return failed_; }
    // Memory held for the buffer, which never exceeds the largest unit plus a read.
    std::size_t Capacity() const { return buf_.capacity(); }

  private:
    enum class State : unsigned char {
        Text,
        Lt,
        Bang,
        Comment,
        CData,
        Pi,
        StartName,
        InTag,  // between attributes
        AttrName,
        AttrEq,     // after an attribute's name, before its "="
        AttrValue,  // after the "=", before the opening quote
        Quote,
        AfterValue,  // just after a closing quote
        SlashInTag,
        EndName,
        InEndTag,
    };
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    Result Fail();
    Result Emit(std::size_t end, std::string& unit);
    // A comment or processing instruction has ended at pos_.
    void MarkupDone();

    std::size_t maxUnit_;
    std::string buf_;
    std::size_t begin_ = 0;          // first byte not handed out
    std::size_t pos_ = 0;            // next byte to look at
    std::size_t unitStart_ = kNone;  // start of the unit being read
    State state_ = State::Text;
    char quote_ = 0;
    int run_ = 0;        // progress through a delimiter such as "-->"
    char bangKind_ = 0;  // '-' comment, '[' CDATA
    std::string name_;
    std::vector<std::string> open_;  // open elements inside the current unit
    bool streamOpened_ = false;
    bool failed_ = false;
};
