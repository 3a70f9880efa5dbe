/*
 * Hands the text's bytes to Qt's hash and writes the digest in hexadecimal.
 */
#include "Md5.h"

#include <QByteArray>
#include <QCryptographicHash>

std::string Md5Hex(const std::string& text) {
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray(text.data(), static_cast<qsizetype>(text.size())), QCryptographicHash::Md5);
    return digest.toHex().toStdString();
}
