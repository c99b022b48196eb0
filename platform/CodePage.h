#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace platform {

// Note files are Windows-1251 on every platform, so that they move between machines.

// The 1251 code of a 16-bit character: its own code where the page has one, else a nearest
// equivalent where one is obvious (a letter with a diacritic becomes its base letter), else '?'.
unsigned char toCp1251(char16_t c);
QByteArray toCp1251(QStringView text);

char16_t fromCp1251(unsigned char code);
QString fromCp1251(QByteArrayView bytes);

} // namespace platform
