/*
 * Gives run-time failures their numbers and Russian texts. An errno value becomes a number through
 * errorNumberForErrno, a RuntimeError built from that number takes its text from
 * standardDescription, and withPath adds the file concerned.
 */
#include "platform/RuntimeError.h"

#include <cerrno>
#include <utility>

namespace platform {

// Returns string literals, so the pointer stays valid for the whole run and is never null; an
// unlisted number gets the general text of the default case.
const char* standardDescription(int number) {
    switch (number) {
    case 5: return "Неверный вызов процедуры или аргумент";
    case 6: return "Переполнение";
    case 7: return "Не хватает памяти";
    case 9: return "Индекс выходит за пределы допустимого диапазона";
    case 11: return "Деление на ноль";
    case 13: return "Несоответствие типа";
    case 52: return "Неверное имя или номер файла";
    case 53: return "Файл не найден";
    case 54: return "Неверный режим файла";
    case 55: return "Файл уже открыт";
    case 57: return "Ошибка ввода/вывода устройства";
    case 58: return "Файл уже существует";
    case 61: return "Диск заполнен";
    case 62: return "Ввод за пределами конца файла";
    case 67: return "Слишком много файлов";
    case 68: return "Устройство недоступно";
    case 70: return "Доступ запрещен";
    case 71: return "Диск не готов";
    case 75: return "Ошибка доступа к пути/файлу";
    case 76: return "Путь не найден";
    case 380: return "Недопустимое значение свойства";
    case 481: return "Недопустимый рисунок";
    default: return "Ошибка, определяемая приложением или объектом";
    }
}

RuntimeError::RuntimeError(int number) : RuntimeError(number, standardDescription(number)) {}

RuntimeError::RuntimeError(int number, std::string description)
    : number_(number), description_(std::move(description)) {}

// Works on a copy: number and description carry over, any earlier path is replaced, and the error
// it is called on stays unchanged.
RuntimeError RuntimeError::withPath(std::string path) const {
    RuntimeError error(*this);
    error.path_ = std::move(path);
    return error;
}

// Several causes share one number, and an unlisted value becomes kDeviceIoError. ENOENT gives 53
// even when it was a folder on the way that is missing; only ENOTDIR gives 76.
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
    // Guarded because not every platform defines EDQUOT; an exhausted quota is reported like a
    // full disk.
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
