#include "compression/PackJob.h"

#include "compression/clsHuffman.h"
#include "platform/Files.h"
#include "platform/RuntimeError.h"
#include "platform/Services.h"

#include <QByteArrayView>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace compression {

namespace {

// The stream's length field is a signed 32-bit number.
constexpr qint64 kLargestSource = 0x7FFFFFFF;

// Room for the stored form's identification string, so that a source that is stored unchanged
// grows in place instead of being copied.
constexpr qint64 kStoredFormGrowth = 4;

struct JobFailure {
    QString description;
};

QString emptyInputDescription(PackDirection direction) {
    return direction == PackDirection::Pack ? QStringLiteral("Исходный файл пуст: упаковывать нечего.")
                                            : QStringLiteral("Упакованный файл пуст.");
}

QString tooLargeDescription() {
    return QStringLiteral("Файл слишком велик: упаковать можно файл не более чем из %1 байт.")
        .arg(kLargestSource);
}

// Reads the whole file straight into the codec's buffer. The size is reported before the
// contents are read; packing refuses a source the stream cannot describe at that point.
std::vector<std::uint8_t> readInput(PackDirection direction, const QString& path,
                                    PackStatistics& statistics) {
    QFile file(path);
    errno = 0;
    if (path.isEmpty() || QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
        throw platform::openFailure(path, platform::Access::Read);
    const qint64 size = file.size();
    if (direction == PackDirection::Unpack && size == 0)
        throw JobFailure{emptyInputDescription(direction)};
    if (direction == PackDirection::Pack) {
        statistics.sourceSize = sizeText(size);
        if (size == 0)
            throw JobFailure{emptyInputDescription(direction)};
        if (size > kLargestSource)
            throw JobFailure{tooLargeDescription()};
    }
    std::vector<std::uint8_t> buffer;
    if (direction == PackDirection::Pack)
        buffer.reserve(static_cast<std::size_t>(size + kStoredFormGrowth));
    buffer.resize(static_cast<std::size_t>(size));
    qint64 done = 0;
    while (done < size) {
        const qint64 got = file.read(reinterpret_cast<char*>(buffer.data()) + done, size - done);
        if (got <= 0)
            throw platform::RuntimeError(platform::kDeviceIoError);
        done += got;
    }
    if (direction == PackDirection::Unpack)
        statistics.sourceSize = sizeText(size);
    return buffer;
}

// The number a size text starts with, as the ratio takes it from the labels.
qint64 leadingNumber(const QString& text) {
    qint64 value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            break;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

} // namespace

QString sizeText(qint64 bytes) {
    return QString::number(bytes) + QStringLiteral(" bytes");
}

QString secondsText(float seconds, const QString& decimalPoint) {
    if (seconds == 0)
        return QStringLiteral("0");
    if (!std::isfinite(seconds))
        return QString::number(static_cast<double>(seconds));
    // "d.dddddde±x": the seven significant digits, correctly rounded, and where the point goes.
    char scientific[32];
    const auto written = std::to_chars(scientific, scientific + sizeof scientific, std::fabs(seconds),
                                       std::chars_format::scientific, 6);
    const std::string_view text(scientific, static_cast<std::size_t>(written.ptr - scientific));
    const std::size_t e = text.find('e');
    std::string digits;
    digits += text[0];
    digits.append(text.substr(2, e - 2));
    const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    // The first digit stands for 10^exponent.
    std::string whole;
    std::string fraction;
    if (exponent < 0) {
        whole = "0";
        fraction = std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else {
        const auto wholeDigits = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= wholeDigits) {
            whole = digits + std::string(wholeDigits - digits.size(), '0');
        } else {
            whole = digits.substr(0, wholeDigits);
            fraction = digits.substr(wholeDigits);
        }
    }
    QString result = seconds < 0 ? QStringLiteral("-") : QString();
    result += QString::fromLatin1(whole);
    if (!fraction.empty())
        result += decimalPoint + QString::fromLatin1(fraction);
    return result;
}

QString ratioText(const QString& destinationSize, const QString& sourceSize) {
    // In whole numbers: a division in floating point first would show 29 of 100 bytes as 28%.
    const qint64 source = leadingNumber(sourceSize);
    if (source == 0)
        return QStringLiteral("0%");
    return QString::number(leadingNumber(destinationSize) * 100 / source) + u'%';
}

PackOutcome runPackJob(PackDirection direction, const QString& inputPath, const QString& outputPath) {
    PackOutcome outcome;
    PackStatistics& statistics = outcome.statistics;
    try {
        std::vector<std::uint8_t> buffer = readInput(direction, inputPath, statistics);

        platform::Clock& clock = platform::clock();
        const double started = clock.seconds();
        clsHuffman codec;
        if (direction == PackDirection::Pack)
            codec.EncodeByte(buffer, buffer.size());
        else
            codec.DecodeByte(buffer, buffer.size());
        const auto elapsed = static_cast<float>(clock.seconds() - started);

        statistics.timeSpent = secondsText(elapsed, QLocale().decimalPoint()) + QStringLiteral(" s");
        statistics.destinationSize = sizeText(static_cast<qint64>(buffer.size()));
        statistics.ratio = ratioText(*statistics.destinationSize, *statistics.sourceSize);

        platform::writeWholeFile(outputPath,
                                 QByteArrayView(buffer.data(), static_cast<qsizetype>(buffer.size())));
    } catch (const JobFailure& failure) {
        outcome.failure = failure.description;
    } catch (const platform::RuntimeError& error) {
        outcome.failure = error.description();
    } catch (const HuffmanError& error) {
        outcome.failure = QString::fromStdString(error.description());
    } catch (const std::bad_alloc&) {
        outcome.failure = platform::standardDescription(platform::kOutOfMemory);
    } catch (const std::exception& error) {
        outcome.failure = QString::fromLocal8Bit(error.what());
    }
    return outcome;
}

} // namespace compression
