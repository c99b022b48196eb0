#include "compression/PackJob.h"

#include "codec/clsHuffman.h"
#include "codec/HuffmanCodec.h"
#include "codec/HuffmanThreads.h"
#include "platform/Files.h"
#include "platform/RuntimeError.h"
#include "platform/Services.h"

#include <QByteArrayView>
#include <QLocale>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>
#if defined(__linux__)
#include <sched.h>
#endif

namespace compression {

namespace {

// The stream's length field is a signed 32-bit number.
constexpr qint64 kLargestSource = 0x7FFFFFFF;

// Room for the stored form's identification string, so that a source that is stored unchanged
// grows in place instead of being copied.
constexpr qint64 kStoredFormGrowth = 4;

// The cores this process may run on: under taskset or a container's CPU set fewer than the
// machine has, and threads beyond them only take turns.
unsigned allowedCores() {
#if defined(__linux__)
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        return static_cast<unsigned>(CPU_COUNT(&allowed));
#endif
    return huffman::effectiveThreads(0);
}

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

QString overlongDescription() {
    return QStringLiteral("Упакованный файл повреждён: он длиннее, чем может быть поток, которым он начинается.");
}

// How much of an unpack input is read. No stream needs more than its header, table and code
// bits and N times its longest code in data bits (the stored form: 4 bytes and N), so reading
// stops one byte past that and a longer input is refused; before the header is in, 2 GiB and a
// margin for the table. A header that is broken already ends the reading too, the decoder then
// reporting it. The start of the data is decoded once, so that an endless input that is no
// stream at all (yes, a device) is refused after its first MiB instead of at its bound.
class UnpackBound {
public:
    static constexpr qint64 kBeforeHeader = (qint64(2) << 30) + (qint64(1) << 20);

    // Where reading stops: one byte past this is read to prove an input too long.
    qint64 limit() const { return limit_; }
    // True once the bytes in show a stream the decoder refuses whatever follows.
    bool broken() const { return broken_; }

    // Looks at the first size bytes read so far. Throws the decoder's HuffmanError where the
    // start of the data is already no stream.
    void look(const std::uint8_t* s, qint64 size) {
        using namespace huffman;
        if (probed_ || broken_ || size < qint64(kIdSize))
            return;
        const bool marked = s[0] == kIdByte0 && s[1] == kIdByte1 && s[3] == kIdByte3;
        if (marked && s[kIdKindOffset] == kIdStored) {
            limit_ = qint64(kIdSize) + qint64(kMaxInputLength);
            probed_ = true;
            return;
        }
        if (marked && s[kIdKindOffset] != kIdCoded)
            return stop(size);
        if (size < qint64(kCountOffset))
            return;
        const qint64 n = static_cast<std::int32_t>(
            std::uint32_t{s[kLengthOffset]} | std::uint32_t{s[kLengthOffset + 1]} << 8 |
            std::uint32_t{s[kLengthOffset + 2]} << 16 | std::uint32_t{s[kLengthOffset + 3]} << 24);
        if (n < 0)
            return stop(size);
        if (n == 0) { // nothing past the length is read
            limit_ = qint64(kCountOffset);
            probed_ = true;
            return;
        }
        if (size < qint64(kTableOffset))
            return;
        const auto k = static_cast<std::int16_t>(s[kCountOffset] | s[kCountOffset + 1] << 8);
        if (k < 0)
            return stop(size);
        const qint64 codeStart = qint64(kTableOffset) + qint64(kTableEntrySize) * k;
        if (size < codeStart)
            return;
        std::uint8_t lengths[kSymbols] = {};
        for (qint64 at = kTableOffset; at < codeStart; at += qint64(kTableEntrySize))
            lengths[s[at]] = s[at + 1];
        qint64 codeBits = 0;
        qint64 longest = 0;
        for (const std::uint8_t length : lengths) {
            codeBits += length;
            longest = std::max<qint64>(longest, length);
        }
        const qint64 dataStart = codeStart + (codeBits + 7) / 8;
        if (size < dataStart)
            return;
        if (longest == 0)
            return stop(size);
        limit_ = dataStart + (n * longest + 7) / 8;
        if (size >= limit_ || size < dataStart + kProbeData)
            return;
        // The first symbols, as many as surely lie in the probe if the stream is sound.
        probed_ = true;
        const qint64 symbols = std::min({n, kProbeSymbols, kProbeData * 8 / longest});
        const qint64 bytes = dataStart + (symbols * longest + 7) / 8;
        std::vector<std::uint8_t> start(s, s + bytes);
        for (int i = 0; i < 4; ++i)
            start[kLengthOffset + std::size_t(i)] = static_cast<std::uint8_t>(symbols >> (8 * i));
        try {
            (void)decodeCoded(start.data(), start.size(), {1, 0, false});
        } catch (const HuffmanError& error) {
            if (error.description() != kChecksumDescription) // the sum is of the whole stream
                throw;
        }
    }

private:
    static constexpr qint64 kProbeData = qint64(1) << 20;
    static constexpr qint64 kProbeSymbols = qint64(1) << 18;

    void stop(qint64 size) {
        broken_ = true;
        limit_ = size;
    }

    qint64 limit_ = kBeforeHeader;
    bool broken_ = false;
    bool probed_ = false;
};

// A regular file this large is read in pieces by several threads at once, each piece straight
// into its place in the buffer, whose pages are then first touched by several threads as well.
constexpr qint64 kPiecesFrom = qint64(8) << 20;
constexpr qint64 kPiece = qint64(4) << 20;

// Fills into[0, size) from the input's position on, in pieces read by several threads, and moves
// the position past them. False when a piece came short because the file shrank meanwhile:
// then the position is where it was, and what was read does not count.
bool readPieces(platform::InputFile& file, std::uint8_t* into, qint64 size, unsigned threads) {
    const auto pieces = static_cast<std::size_t>((size + kPiece - 1) / kPiece);
    std::atomic<bool> whole{true};
    huffman::runParallel(pieces, threads, [&](std::size_t i) {
        const qint64 begin = qint64(i) * kPiece;
        const qint64 end = std::min(size, begin + kPiece);
        for (qint64 at = begin; at < end && whole.load(std::memory_order_relaxed);) {
            const qint64 got = file.readAt(reinterpret_cast<char*>(into) + at, end - at, at);
            if (got == 0)
                whole.store(false, std::memory_order_relaxed);
            at += got;
        }
    });
    if (!whole.load())
        return false;
    file.skip(size);
    return true;
}

// Reads the whole input straight into the codec's buffer, to its end: a pipe reports no size.
// A regular file's size is reported before its contents are read, and packing refuses a source
// the stream cannot describe at that point; from a pipe at most one byte too many is read.
// A large regular file's reported size is read by several threads first; the end is then found
// by reading on from there, as for any input, so a file that grew meanwhile is read to its new
// end (within the same bound) and one that shrank is read again from its start, in order.
ByteBuffer readInput(PackDirection direction, platform::InputFile file, unsigned threads,
                     PackStatistics& statistics) {
    const std::optional<qint64> reported = file.reportedSize();
    if (direction == PackDirection::Pack && reported) {
        statistics.sourceSize = sizeText(*reported);
        if (*reported > kLargestSource)
            throw JobFailure{tooLargeDescription()};
    }
    UnpackBound bound;
    if (direction == PackDirection::Unpack && reported && *reported > bound.limit())
        throw JobFailure{overlongDescription()};
    ByteBuffer buffer;
    // One byte past the reported size proves the end without a second buffer.
    qint64 capacity = reported ? *reported + 1 : qint64(1) << 20;
    if (direction == PackDirection::Pack)
        buffer.reserve(static_cast<std::size_t>(std::min(capacity, kLargestSource + 1) + kStoredFormGrowth));
    qint64 done = 0;
    if (reported && *reported >= kPiecesFrom && file.readsAtOffsets() &&
        huffman::effectiveThreads(threads) > 1) {
        buffer.resize(static_cast<std::size_t>(capacity));
        if (readPieces(file, buffer.data(), *reported, huffman::effectiveThreads(threads)))
            done = *reported;
    }
    const bool unpacking = direction == PackDirection::Unpack;
    if (unpacking)
        bound.look(buffer.data(), done);
    for (;;) {
        if (unpacking && (bound.broken() || done > bound.limit()))
            break;
        if (done == qint64(buffer.size())) {
            if (direction == PackDirection::Pack && done > kLargestSource)
                break;
            const qint64 grown = done == 0 ? capacity : done * 2;
            buffer.resize(static_cast<std::size_t>(direction == PackDirection::Pack
                                                       ? std::min(grown, kLargestSource + 1)
                                                       : std::min(grown, bound.limit() + 1)));
        }
        // Unpacking reads no further than one byte past what the stream can need.
        const qint64 room = qint64(buffer.size()) - done;
        const qint64 got = file.read(reinterpret_cast<char*>(buffer.data()) + done,
                                     unpacking ? std::min(room, bound.limit() + 1 - done) : room);
        if (got == 0)
            break;
        done += got;
        if (unpacking)
            bound.look(buffer.data(), done);
    }
    if (unpacking && !bound.broken() && done > bound.limit())
        throw JobFailure{overlongDescription()};
    buffer.resize(static_cast<std::size_t>(done));
    if (direction == PackDirection::Pack) {
        if (!reported)
            statistics.sourceSize = sizeText(std::min(done, kLargestSource + 1));
        if (done > kLargestSource)
            throw JobFailure{tooLargeDescription()};
    }
    if (done == 0)
        throw JobFailure{emptyInputDescription(direction)};
    if (direction == PackDirection::Unpack)
        statistics.sourceSize = sizeText(done);
    return buffer;
}

// The source still exists, so a new output is not synced; a replaced one is.
constexpr platform::WriteOptions kOutputOptions{std::nullopt, platform::Sync::WhenReplacing};

// A new output file, which the codec fills through memory once it knows the result's size,
// where the platform allows that; where it does not, the result the codec keeps in its own
// buffer is written into the file opened here. An existing target is left alone until the
// coding is done, and a file that cannot even be opened is opened again then: the write finds
// and reports every failure as it always did, after the coding.
class FilePlace final : public huffman::OutputPlace {
public:
    explicit FilePlace(const QString& path) : path_(path) {}

    std::uint8_t* reserve(std::size_t bytes, std::size_t slack) override {
        // Replaced, or written into as it is (opening a FIFO waits for its reader): after the coding.
        if (platform::entryExists(path_))
            return nullptr;
        try {
            file_.emplace(path_, kOutputOptions);
        } catch (const platform::RuntimeError&) {
            return nullptr;
        }
        return reinterpret_cast<std::uint8_t*>(
            file_->mapWhole(static_cast<qint64>(bytes), static_cast<qint64>(slack)));
    }

    // True when the file's pages were lost while the codec wrote them, so that what the codec
    // read back of them says nothing about the stream.
    bool lost() const { return file_ && file_->mappedPagesLost(); }

    // Puts the file in place: written through memory already, or else from data.
    void finish(bool placed, const ByteBuffer& data) {
        const auto bytes = QByteArrayView(data.data(), static_cast<qsizetype>(data.size()));
        if (!file_) {
            platform::writeWholeFile(path_, bytes, kOutputOptions);
            return;
        }
        if (!placed)
            file_->write(bytes.data(), bytes.size());
        file_->commit();
    }

private:
    QString path_;
    std::optional<platform::OutputFile> file_;
};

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

namespace {

template <class Open>
PackOutcome runJob(PackDirection direction, const Open& open, const QString& inputPath,
                   const QString& outputPath, unsigned threads, PackStreams streams) {
    PackOutcome outcome;
    PackStatistics& statistics = outcome.statistics;
    if (threads == 0)
        threads = allowedCores();
    std::optional<FilePlace> place;
    try {
        ByteBuffer buffer = readInput(direction, open(), threads, statistics);

        platform::Clock& clock = platform::clock();
        const double started = clock.seconds();
        clsHuffman codec(threads);
        std::size_t placed = 0;
        if (!streams.standardOutput)
            place.emplace(outputPath);
        if (direction == PackDirection::Pack)
            placed = place ? codec.EncodeInto(buffer, buffer.size(), *place)
                           : (codec.EncodeByte(buffer, buffer.size()), 0);
        else
            placed = place ? codec.DecodeInto(buffer, buffer.size(), *place)
                           : (codec.DecodeByte(buffer, buffer.size()), 0);
        const auto elapsed = static_cast<float>(clock.seconds() - started);

        statistics.timeSpent = secondsText(elapsed, QLocale().decimalPoint()) + QStringLiteral(" s");
        statistics.destinationSize = sizeText(static_cast<qint64>(placed != 0 ? placed : buffer.size()));
        statistics.ratio = ratioText(*statistics.destinationSize, *statistics.sourceSize);

        if (streams.standardOutput) {
            platform::OutputFile out = platform::OutputFile::standardOutput();
            out.write(reinterpret_cast<const char*>(buffer.data()), static_cast<qint64>(buffer.size()));
            out.commit();
        } else {
            if (placed != 0)
                ByteBuffer().swap(buffer); // the input, no longer needed
            place->finish(placed != 0, buffer);
        }
    } catch (const JobFailure& failure) {
        outcome.failure = failure.description;
        outcome.failedPath = inputPath;
    } catch (const platform::RuntimeError& error) {
        outcome.failure = error.description();
        if (!error.path().isEmpty())
            outcome.failedPath = error.path();
    } catch (const HuffmanError& error) {
        if (place && place->lost()) {
            outcome.failure = platform::standardDescription(platform::kDeviceIoError);
            outcome.failedPath = outputPath;
            return outcome;
        }
        outcome.failure = QString::fromStdString(error.description());
        outcome.failedPath = inputPath;
    } catch (const std::bad_alloc&) {
        outcome.failure = platform::standardDescription(platform::kOutOfMemory);
    } catch (const std::exception& error) {
        outcome.failure = QString::fromLocal8Bit(error.what());
    }
    return outcome;
}

} // namespace

PackOutcome runPackJob(PackDirection direction, const QString& inputPath, const QString& outputPath,
                       unsigned threads, PackStreams streams) {
    const auto open = [&] {
        return streams.standardInput ? platform::InputFile::standardInput() : platform::InputFile(inputPath);
    };
    return runJob(direction, open, inputPath, outputPath, threads, streams);
}

PackOutcome runPackJob(PackDirection direction, platform::InputFile input, const QString& inputPath,
                       const QString& outputPath, unsigned threads) {
    const auto open = [&] { return std::move(input); };
    return runJob(direction, open, inputPath, outputPath, threads, {});
}

} // namespace compression
