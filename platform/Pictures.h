#pragma once

#include <QImage>
#include <QString>

namespace platform {

// Reads a picture anew from a file, its format decided by its content. The name is looked up
// without regard to case where the file system compares exactly. Throws RuntimeError 53 when
// there is no such file and 481 when it holds no picture.
QImage loadPicture(const QString& path);

// The same for a file in the program folder.
QImage programPicture(const QString& fileName);

} // namespace platform
