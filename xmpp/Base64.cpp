#include "Base64.h"

#include <QByteArray>

std::string Base64Encode(const unsigned char* bytes, std::size_t length) {
    if (length == 0) return {};
    const QByteArray coded =
        QByteArray(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(length)).toBase64();
    return coded.toStdString();
}

std::string Base64Decode(std::string_view text) {
    // Only the run of alphabet characters up to the first "=" or foreign
    // character counts; a trailing part of a group that holds no whole byte
    // is dropped.
    std::size_t end = 0;
    while (end < text.size()) {
        const char c = text[end];
        const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                              (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (!alphabet) break;
        ++end;
    }
    const QByteArray bytes =
        QByteArray::fromBase64(QByteArray(text.data(), static_cast<qsizetype>(end)));
    return bytes.toStdString();
}
