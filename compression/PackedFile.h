#pragma once

#include <QByteArrayView>
#include <QString>

namespace compression {

// True when bytes begin with the identification of either form of the packed stream: what
// the unpacker reads as a packed file rather than refusing at once.
bool startsAsPacked(QByteArrayView bytes);

// True when the file at path can be read and begins as a packed file; its name does not count.
bool isPackedFile(const QString& path);

} // namespace compression
