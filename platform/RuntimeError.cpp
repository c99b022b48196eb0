#include "platform/RuntimeError.h"

#include <cerrno>

namespace platform {

QString standardDescription(int number) {
    switch (number) {
    case 5: return QStringLiteral("Неверный вызов процедуры или аргумент");
    case 6: return QStringLiteral("Переполнение");
    case 7: return QStringLiteral("Не хватает памяти");
    case 9: return QStringLiteral("Индекс выходит за пределы допустимого диапазона");
    case 11: return QStringLiteral("Деление на ноль");
    case 13: return QStringLiteral("Несоответствие типа");
    case 52: return QStringLiteral("Неверное имя или номер файла");
    case 53: return QStringLiteral("Файл не найден");
    case 54: return QStringLiteral("Неверный режим файла");
    case 55: return QStringLiteral("Файл уже открыт");
    case 57: return QStringLiteral("Ошибка ввода/вывода устройства");
    case 58: return QStringLiteral("Файл уже существует");
    case 61: return QStringLiteral("Диск заполнен");
    case 62: return QStringLiteral("Ввод за пределами конца файла");
    case 67: return QStringLiteral("Слишком много файлов");
    case 68: return QStringLiteral("Устройство недоступно");
    case 70: return QStringLiteral("Доступ запрещен");
    case 71: return QStringLiteral("Диск не готов");
    case 75: return QStringLiteral("Ошибка доступа к пути/файлу");
    case 76: return QStringLiteral("Путь не найден");
    case 380: return QStringLiteral("Недопустимое значение свойства");
    case 481: return QStringLiteral("Недопустимый рисунок");
    default: return QStringLiteral("Ошибка, определяемая приложением или объектом");
    }
}

RuntimeError::RuntimeError(int number) : RuntimeError(number, standardDescription(number)) {}

RuntimeError::RuntimeError(int number, QString description)
    : number_(number), description_(std::move(description)), what_(description_.toUtf8()) {}

RuntimeError RuntimeError::withPath(const QString& path) const {
    RuntimeError error(*this);
    error.path_ = path;
    return error;
}

int errorNumberForErrno(int err) {
    switch (err) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR: return kPathNotFound;
    case EACCES:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return kPathFileAccessError;
    case EPERM:
    case EBUSY: return kPermissionDenied;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    case EFBIG: return kDiskFull;
    case EMFILE:
    case ENFILE: return kTooManyFiles;
    case ENXIO:
    case ENODEV: return kDeviceUnavailable;
    case EEXIST: return kFileAlreadyExists;
    case ENAMETOOLONG:
    case EINVAL: return kBadFileName;
    case ENOMEM: return kOutOfMemory;
    default: return kDeviceIoError;
    }
}

} // namespace platform
