#pragma once

// Where the windows meet the windowless layers: Qt's texts and byte arrays against the plain
// UTF-8, UTF-16 and native names those take and give (platform/Text.h).

#include "platform/RuntimeError.h"
#include "platform/Text.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFileDevice>
#include <QString>
#include <QStringView>

#include <string>
#include <string_view>

namespace platform {

inline std::u16string_view utf16(QStringView text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}
inline QString qtText(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}
inline QString qtText(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}
inline QString qtText(const char* utf8) {
    return QString::fromUtf8(utf8);
}
inline std::string utf8(QStringView text) {
    return utf8FromUtf16(utf16(text));
}

inline std::string_view bytesView(QByteArrayView bytes) {
    return {bytes.data(), static_cast<std::size_t>(bytes.size())};
}
inline QByteArray qtBytes(std::string_view bytes) {
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// File names: a QString holds a native name as utf16FromNative gives it.
inline std::string nativeName(QStringView name) {
    return nativeFromUtf16(utf16(name));
}
inline QString qtName(std::string_view native) {
    return qtText(utf16FromNative(native));
}

// Qt's permission flags as the file layer's Unix bits.
inline unsigned permissionBits(QFileDevice::Permissions p) {
    unsigned bits = 0;
    bits |= (p & QFileDevice::ReadOwner) ? 0400 : 0;
    bits |= (p & QFileDevice::WriteOwner) ? 0200 : 0;
    bits |= (p & QFileDevice::ExeOwner) ? 0100 : 0;
    bits |= (p & QFileDevice::ReadGroup) ? 040 : 0;
    bits |= (p & QFileDevice::WriteGroup) ? 020 : 0;
    bits |= (p & QFileDevice::ExeGroup) ? 010 : 0;
    bits |= (p & QFileDevice::ReadOther) ? 04 : 0;
    bits |= (p & QFileDevice::WriteOther) ? 02 : 0;
    bits |= (p & QFileDevice::ExeOther) ? 01 : 0;
    return bits;
}

inline QString qtDescription(const RuntimeError& error) {
    return qtText(error.description());
}
inline QString qtStandardDescription(int number) {
    return qtText(standardDescription(number));
}

} // namespace platform
