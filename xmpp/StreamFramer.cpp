// Byte-level scanner behind StreamFramer. It keeps its state between Appends,
// so every byte is looked at once however the stream is split.
#include "StreamFramer.h"

#include <cstring>

#include "XmlChars.h"

namespace {

bool IsNameStart(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == ':' || u >= 0x80;
}

bool IsStreamName(const std::string& name) {
    return name == "stream" || (name.size() > 7 && name.ends_with(":stream"));
}

constexpr std::string_view kCData = "CDATA[";

}  // namespace

void StreamFramer::Append(std::string_view bytes) {
    if (failed_) return;
    if (begin_ > 0) {
        buf_.erase(0, begin_);
        pos_ -= begin_;
        if (unitStart_ != kNone) unitStart_ -= begin_;
        begin_ = 0;
    }
    buf_.append(bytes);
}

void StreamFramer::Reset() {
    buf_.clear();
    begin_ = pos_ = 0;
    unitStart_ = kNone;
    state_ = State::Text;
    run_ = 0;
    name_.clear();
    open_.clear();
    streamOpened_ = false;
    failed_ = false;
}

StreamFramer::Result StreamFramer::Fail() {
    failed_ = true;
    buf_.clear();
    begin_ = pos_ = 0;
    unitStart_ = kNone;
    open_.clear();
    return Result::Error;
}

StreamFramer::Result StreamFramer::Emit(std::size_t end, std::string& unit) {
    if (end - unitStart_ > maxUnit_) return Fail();
    unit.assign(buf_, unitStart_, end - unitStart_);
    begin_ = pos_ = end;
    unitStart_ = kNone;
    state_ = State::Text;
    return Result::Unit;
}

void StreamFramer::MarkupDone() {
    state_ = State::Text;
    // Comments and processing instructions between stanzas are dropped; before
    // the stream header they stay part of the opening unit.
    if (open_.empty() && streamOpened_) {
        begin_ = pos_ + 1;
        unitStart_ = kNone;
    }
}

StreamFramer::Result StreamFramer::Next(std::string& unit) {
    if (failed_) return Result::Error;
    const std::size_t size = buf_.size();
    const char* data = buf_.data();
    while (pos_ < size) {
        const char c = data[pos_];
        switch (state_) {
            case State::Text: {
                const void* lt = std::memchr(data + pos_, '<', size - pos_);
                if (!lt) {
                    pos_ = size;
                    if (unitStart_ == kNone) begin_ = size;  // blanks between stanzas
                    continue;
                }
                pos_ = static_cast<std::size_t>(static_cast<const char*>(lt) - data);
                if (unitStart_ == kNone) {
                    begin_ = pos_;
                    unitStart_ = pos_;
                }
                state_ = State::Lt;
                break;
            }
            case State::Lt:
                if (c == '/') {
                    state_ = State::EndName;
                    name_.clear();
                } else if (c == '!') {
                    state_ = State::Bang;
                    run_ = 0;
                    bangKind_ = 0;
                } else if (c == '?') {
                    state_ = State::Pi;
                    run_ = 0;
                } else if (IsNameStart(c)) {
                    state_ = State::StartName;
                    name_.assign(1, c);
                } else {
                    return Fail();
                }
                break;
            case State::Bang:
                if (bangKind_ == 0) {
                    if (c == '-')
                        bangKind_ = '-';
                    else if (c == '[' && !open_.empty())
                        bangKind_ = '[';
                    else
                        return Fail();  // a document type declaration has no place here
                    run_ = 0;
                } else if (bangKind_ == '-') {
                    if (c != '-') return Fail();
                    state_ = State::Comment;
                    run_ = 0;
                } else {
                    if (c != kCData[static_cast<std::size_t>(run_)]) return Fail();
                    if (++run_ == static_cast<int>(kCData.size())) {
                        state_ = State::CData;
                        run_ = 0;
                    }
                }
                break;
            case State::Comment:
                if (c == '>' && run_ >= 2) {
                    MarkupDone();
                } else {
                    run_ = c == '-' ? run_ + 1 : 0;
                }
                break;
            case State::CData:
                if (c == '>' && run_ >= 2) {
                    state_ = State::Text;
                } else {
                    run_ = c == ']' ? run_ + 1 : 0;
                }
                break;
            case State::Pi:
                if (c == '>' && run_ == 1) {
                    MarkupDone();
                } else {
                    run_ = c == '?' ? 1 : 0;
                }
                break;
            case State::StartName:
                if (c == '/') {
                    state_ = State::SlashInTag;
                    break;
                }
                if (IsBlank(c) || c == '>') {
                    state_ = State::InTag;
                    continue;  // the tag's end is looked at again in the new state
                }
                if (c == '<' || c == '=' || c == '\'' || c == '"') return Fail();
                name_ += c;
                break;
            case State::InTag:
                if (c == '/') {
                    state_ = State::SlashInTag;
                } else if (c == '>') {
                    if (!streamOpened_ && open_.empty() && IsStreamName(name_)) {
                        streamOpened_ = true;
                        return Emit(pos_ + 1, unit);
                    }
                    open_.push_back(name_);
                    state_ = State::Text;
                } else if (IsNameStart(c)) {
                    state_ = State::AttrName;
                } else if (!IsBlank(c)) {
                    return Fail();  // an attribute must start with a name
                }
                break;
            case State::AttrName:
                if (IsBlank(c))
                    state_ = State::AttrEq;
                else if (c == '=')
                    state_ = State::AttrValue;
                else if (c == '<' || c == '>' || c == '/' || c == '\'' || c == '"')
                    return Fail();  // a name without its value
                break;
            case State::AttrEq:
                if (c == '=')
                    state_ = State::AttrValue;
                else if (!IsBlank(c))
                    return Fail();
                break;
            case State::AttrValue:
                if (c == '\'' || c == '"') {
                    quote_ = c;
                    state_ = State::Quote;
                } else if (!IsBlank(c)) {
                    return Fail();  // a value without quotes, such as <a b=c>
                }
                break;
            case State::AfterValue:
                if (IsBlank(c)) {
                    state_ = State::InTag;
                } else if (c == '/' || c == '>') {
                    state_ = State::InTag;
                    continue;  // the tag's end is looked at again in the new state
                } else {
                    return Fail();  // attributes run together
                }
                break;
            case State::Quote: {
                const void* q = std::memchr(data + pos_, quote_, size - pos_);
                if (!q) {
                    pos_ = size;
                    continue;
                }
                pos_ = static_cast<std::size_t>(static_cast<const char*>(q) - data);
                state_ = State::AfterValue;
                break;
            }
            case State::SlashInTag:
                if (c != '>') return Fail();
                if (open_.empty()) return Emit(pos_ + 1, unit);
                state_ = State::Text;
                break;
            case State::EndName:
                if (IsBlank(c) || c == '>') {
                    state_ = State::InEndTag;
                    continue;
                }
                if (c == '<' || c == '/') return Fail();
                name_ += c;
                break;
            case State::InEndTag:
                if (IsBlank(c)) break;
                if (c != '>') return Fail();
                if (open_.empty()) {
                    if (!streamOpened_ || !IsStreamName(name_)) return Fail();
                    streamOpened_ = false;  // a new stream may follow
                    return Emit(pos_ + 1, unit);
                }
                if (open_.back() != name_) return Fail();
                open_.pop_back();
                if (open_.empty()) return Emit(pos_ + 1, unit);
                state_ = State::Text;
                break;
        }
        ++pos_;
    }
    if (unitStart_ != kNone && size - unitStart_ > maxUnit_) return Fail();
    return Result::NeedMore;
}
