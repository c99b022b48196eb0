#include "compression/PackJob.h"

#include "codec/clsHuffman.h"
#include "codec/HuffmanCodec.h"
#include "codec/HuffmanPieces.h"
#include "platform/Clock.h"
#include "platform/Cores.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/RuntimeError.h"
#include "platform/Text.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>
#if defined(__linux__)
#endif

namespace compression {

namespace {

// The stream's length field is a signed 32-bit number.
constexpr auto kLargestSource = static_cast<std::int64_t>(huffman::kMaxInputLength);

struct JobFailure {
    std::string description;
};

std::string emptyInputDescription(PackDirection direction) {
    return direction == PackDirection::Pack ? "Исходный файл пуст: упаковывать нечего."
                                            : "Упакованный файл пуст.";
}

std::string tooLargeDescription() {
    return "Файл слишком велик: упаковать можно файл не более чем из " + std::to_string(kLargestSource) +
           " байт.";
}

std::string overlongDescription() {
    return "Упакованный файл повреждён: он длиннее, чем может быть поток, которым он начинается.";
}

// How much of a stream's start UnpackBound looks at: its header, table and code bits, and the
// data it probes.
constexpr std::size_t kBoundLooksAt =
    huffman::kTableOffset + huffman::kTableEntrySize * 32767 + 8160 + (std::size_t(1) << 20);

// How much of an unpack input is read. A coded stream needs no more than its header, table and
// code bits and N times its longest code in data bits: reading stops there and whatever follows
// is left unread, as the decoder would ignore it. Where the whole input is the result (the
// stored form, and a coded stream of N = 0) it is read to its end, up to the largest result the
// stream can describe; one byte more is refused. Until the header is in, reading goes only as
// far as the next part of it, so that a pipe is not read past its stream. A header that is
// broken already ends the reading too, the decoder then reporting it. The start of the data is
// decoded once, so that an endless input that is no stream at all (yes, a device) is refused
// after its first MiB instead of at its bound.
class UnpackBound {
public:
    static constexpr std::int64_t kBeforeHeader = (std::int64_t(2) << 30) + (std::int64_t(1) << 20);

    // The most bytes of the input that the stream can use.
    std::int64_t limit() const { return limit_; }
    // True where the whole input is the result, so that one byte past limit() is an input
    // too long rather than one left unread.
    bool whole() const { return whole_; }
    // How far to read before looking again: limit() once the header is in, and one byte past it
    // where whole() holds.
    std::int64_t next() const { return whole_ ? limit_ + 1 : std::min(need_, limit_); }
    // True once the bytes in show a stream the decoder refuses whatever follows.
    bool broken() const { return broken_; }

    // Looks at the first size bytes read so far. Throws the decoder's HuffmanError where the
    // start of the data is already no stream.
    void look(const std::uint8_t* s, std::int64_t size) {
        using namespace huffman;
        if (probed_ || broken_)
            return;
        if (size < std::int64_t(kIdSize))
            return wait(std::int64_t(kIdSize));
        const bool marked = s[0] == kIdByte0 && s[1] == kIdByte1 && s[3] == kIdByte3;
        if (marked && s[kIdKindOffset] == kIdStored)
            return settleWhole(std::int64_t(kIdSize) + std::int64_t(kMaxInputLength));
        if (marked && s[kIdKindOffset] != kIdCoded)
            return stop(size);
        if (size < std::int64_t(kCountOffset))
            return wait(std::int64_t(kCountOffset));
        const std::int64_t n = static_cast<std::int32_t>(
            std::uint32_t{s[kLengthOffset]} | std::uint32_t{s[kLengthOffset + 1]} << 8 |
            std::uint32_t{s[kLengthOffset + 2]} << 16 | std::uint32_t{s[kLengthOffset + 3]} << 24);
        if (n < 0)
            return stop(size);
        if (n == 0) // the decoder gives the stream back as it is
            return settleWhole(std::int64_t(kMaxInputLength));
        lookAtCodes(s, size, n);
    }

private:
    static constexpr std::int64_t kProbeData = std::int64_t(1) << 20;
    static constexpr std::int64_t kProbeSymbols = std::int64_t(1) << 18;

    struct CodeSizes {
        std::int64_t bits = 0;    // of all the codes together
        std::int64_t longest = 0; // the longest code's
    };

    static CodeSizes codeSizesOf(const std::uint8_t* s, std::int64_t codeStart) {
        using namespace huffman;
        std::uint8_t lengths[kSymbols] = {};
        for (std::int64_t at = kTableOffset; at < codeStart; at += std::int64_t(kTableEntrySize))
            lengths[s[at]] = s[at + 1];
        CodeSizes sizes;
        for (const std::uint8_t length : lengths) {
            sizes.bits += length;
            sizes.longest = std::max<std::int64_t>(sizes.longest, length);
        }
        return sizes;
    }

    // The table and codes of a coded stream of n symbols, once its header is in.
    void lookAtCodes(const std::uint8_t* s, std::int64_t size, std::int64_t n) {
        using namespace huffman;
        if (size < std::int64_t(kTableOffset))
            return wait(std::int64_t(kTableOffset));
        const auto k = static_cast<std::int16_t>(s[kCountOffset] | s[kCountOffset + 1] << 8);
        if (k < 0)
            return stop(size);
        const std::int64_t codeStart = std::int64_t(kTableOffset) + std::int64_t(kTableEntrySize) * k;
        if (size < codeStart)
            return wait(codeStart);
        const CodeSizes codes = codeSizesOf(s, codeStart);
        const std::int64_t dataStart = codeStart + (codes.bits + 7) / 8;
        if (size < dataStart)
            return wait(dataStart);
        if (codes.longest == 0)
            return stop(size);
        limit_ = dataStart + (n * codes.longest + 7) / 8;
        need_ = limit_;
        if (size >= limit_ || size < dataStart + kProbeData)
            return;
        probe(s, n, codes.longest, dataStart);
    }

    // Decodes the first symbols, as many as surely lie in the probe if the stream is sound.
    void probe(const std::uint8_t* s, std::int64_t n, std::int64_t longest, std::int64_t dataStart) {
        using namespace huffman;
        probed_ = true;
        const std::int64_t symbols = std::min({n, kProbeSymbols, kProbeData * 8 / longest});
        const std::int64_t bytes = dataStart + (symbols * longest + 7) / 8;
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

    void wait(std::int64_t size) { need_ = size; }

    void settleWhole(std::int64_t limit) {
        limit_ = limit;
        whole_ = true;
        probed_ = true;
    }

    void stop(std::int64_t size) {
        broken_ = true;
        limit_ = size;
        need_ = size;
    }

    std::int64_t limit_ = kBeforeHeader;
    std::int64_t need_ = std::int64_t(huffman::kIdSize);
    bool whole_ = false;
    bool broken_ = false;
    bool probed_ = false;
};

// The source still exists, so a new output is not synced; a replaced one is.
constexpr platform::WriteOptions kOutputOptions{std::nullopt, platform::Sync::WhenReplacing};

// Pieces read from an input in order, and copied from a scratch file into an output.
constexpr std::int64_t kPiece = std::int64_t(1) << 20;

// The input as the codec reads it, at offsets: a regular file as it is, anything else (a pipe,
// a device, a file on a system without positioned reads) first copied into a scratch file. A
// regular file read short, because it shrank, is SourceChanged, as a change between the two
// passes of packing is; the job then reads it once more, in order, into a scratch file.
class InputPieces final : public huffman::PieceSource {
public:
    // Of a file of `whole` bytes, the first `size`.
    InputPieces(platform::InputFile& file, std::int64_t size, std::int64_t whole = -1)
        : file_(&file), size_(size), whole_(whole < 0 ? size : whole) {}
    InputPieces(std::unique_ptr<platform::ScratchFile> scratch, std::int64_t size)
        : scratch_(std::move(scratch)), size_(size), whole_(size) {}

    std::uint64_t size() const override { return static_cast<std::uint64_t>(size_); }

    void readAt(std::uint8_t* into, std::size_t n, std::uint64_t offset) override {
        auto at = static_cast<std::int64_t>(offset);
        auto left = static_cast<std::int64_t>(n);
        char* to = reinterpret_cast<char*>(into);
        while (left > 0) {
            const std::int64_t got =
                file_ != nullptr ? file_->readAt(to, left, at) : scratch_->readAt(to, left, at);
            if (got == 0)
                throw huffman::SourceChanged();
            to += got;
            at += got;
            left -= got;
        }
    }

    // The whole file is mapped once, at the first view; each piece's memory is let go once it
    // has been read, so that only the pieces being read count towards the process's memory.
    const std::uint8_t* view(std::uint64_t offset, std::size_t n) override {
        if (file_ == nullptr)
            return nullptr;
        std::call_once(views_->once, [&] { views_->whole = file_->mapAt(0, size_); });
        if (views_->whole.data == nullptr || offset + n > static_cast<std::uint64_t>(size_))
            return nullptr;
        return reinterpret_cast<const std::uint8_t*>(views_->whole.data) + offset;
    }

    void release(const std::uint8_t* at, std::size_t n) override {
        const auto offset = at - reinterpret_cast<const std::uint8_t*>(views_->whole.data);
        if (!platform::InputFile::readMapped(views_->whole, std::int64_t(offset), std::int64_t(n)))
            throw huffman::SourceChanged();
    }

    // True when a regular file holds more now than when its size was taken: it is then read
    // again to its new end, as an input is read to its end.
    bool grew() {
        char byte;
        return file_ != nullptr && file_->readAt(&byte, 1, whole_) != 0;
    }

private:
    platform::InputFile* file_ = nullptr;
    std::unique_ptr<platform::ScratchFile> scratch_;
    std::int64_t size_;
    std::int64_t whole_; // the file's size when it was opened
    struct Views {
        std::once_flag once;
        platform::InputFile::Mapped whole; // the file, once view() has mapped it
        ~Views() { platform::InputFile::unmap(whole); }
    };
    std::unique_ptr<Views> views_ = std::make_unique<Views>();
};

// Reads the input in order into a scratch file: packing to its end, stopping one byte past the
// largest source the stream can describe; unpacking as far as UnpackBound says.
InputPieces spoolInput(PackDirection direction, platform::InputFile& file, PackStatistics& statistics) {
    const bool unpacking = direction == PackDirection::Unpack;
    UnpackBound bound;
    auto scratch = std::make_unique<platform::ScratchFile>();
    std::vector<std::uint8_t> start; // the first bytes, for the bound to look at
    std::vector<char> piece(static_cast<std::size_t>(kPiece));
    std::int64_t done = 0;
    bool ended = false; // read to the input's end, not stopped before it
    for (;;) {
        if (unpacking && bound.broken())
            break;
        const std::int64_t most = (unpacking ? bound.next() : kLargestSource + 1) - done;
        if (most <= 0)
            break;
        const std::int64_t got = file.read(piece.data(), std::min(kPiece, most));
        ended = got == 0;
        if (ended)
            break;
        scratch->writeAt(piece.data(), got, done);
        done += got;
        if (unpacking && start.size() < kBoundLooksAt) {
            const auto take = std::min<std::size_t>(kBoundLooksAt - start.size(), std::size_t(got));
            start.insert(start.end(), piece.begin(), piece.begin() + std::ptrdiff_t(take));
            bound.look(start.data(), std::int64_t(start.size()));
        }
    }
    if (unpacking) {
        // The size shown is the file's where reading stopped before its end and it has one.
        const std::optional<std::int64_t> reported = file.reportedSize();
        const std::int64_t shown = !ended && reported && *reported > done ? *reported : done;
        if (shown > 0) // an empty packed file changes no label
            statistics.sourceSize = sizeText(shown);
        if (bound.whole() && done > bound.limit())
            throw JobFailure{overlongDescription()};
    } else {
        statistics.sourceSize = sizeText(std::min(done, kLargestSource + 1));
        if (done > kLargestSource)
            throw JobFailure{tooLargeDescription()};
    }
    return InputPieces(std::move(scratch), done);
}

// The input as the codec reads it: a regular file where it can be read at offsets, else spooled.
// An unpack input is the part of the file its stream can use; the size shown is the file's.
InputPieces prepareInput(PackDirection direction, platform::InputFile& file, PackStatistics& statistics) {
    const std::optional<std::int64_t> reported = file.reportedSize();
    // Files of the system's own (/proc) report no size but are read all the same.
    if (!reported || *reported == 0 || !file.readsAtOffsets())
        return spoolInput(direction, file, statistics);
    statistics.sourceSize = sizeText(*reported);
    if (direction == PackDirection::Pack) {
        if (*reported > kLargestSource)
            throw JobFailure{tooLargeDescription()};
        return InputPieces(file, *reported);
    }
    // The start is read part by part, as the bound asks for it, so that nothing past what the
    // stream can need is read.
    UnpackBound bound;
    std::vector<std::uint8_t> start;
    for (;;) {
        const std::int64_t want = std::min({bound.next(), *reported, std::int64_t(kBoundLooksAt)});
        if (bound.broken() || want <= std::int64_t(start.size()))
            break;
        const std::size_t had = start.size();
        start.resize(static_cast<std::size_t>(want));
        InputPieces(file, *reported).readAt(start.data() + had, start.size() - had, had);
        bound.look(start.data(), std::int64_t(start.size()));
    }
    if (bound.broken() || *reported <= bound.limit())
        return InputPieces(file, *reported);
    if (bound.whole())
        throw JobFailure{overlongDescription()};
    return InputPieces(file, bound.limit(), *reported);
}

// The result as the codec writes it: straight into a regular output file (new or replacing
// one), else into a scratch file that is copied in order into the output (a device, a FIFO,
// standard output) once the coding is done, so that such an output gets nothing from a failed
// job, as before. An output that cannot be opened, or whose writing fails, is remembered: the
// coding goes on without it, so that a damaged stream is still reported as such first, and the
// output's failure after it.
class OutputPieces final : public huffman::PieceSink {
public:
    OutputPieces(const std::string& path, PackStreams streams)
        : path_(path), standardOutput_(streams.standardOutput), discard_(streams.discardOutput) {
        if (discard_)
            return;
        // A device or a FIFO is opened only once there is something to write (a FIFO's open
        // waits for its reader).
        if (!standardOutput_ && platform::entryKind(path) != platform::EntryKind::Other) {
            try {
                file_.emplace(path, kOutputOptions);
                if (!file_->writesAtOffsets())
                    file_.reset(); // an own descriptor such as /dev/stdout: opened again at the end
            } catch (const platform::RuntimeError& error) {
                remember(error);
            }
        }
        if (!file_ && !failure_)
            scratch_ = std::make_unique<platform::ScratchFile>();
    }

    void begin(std::uint64_t size) override {
        size_ = static_cast<std::int64_t>(size);
        if (size_ == 0) // a new output is empty already; there is no space to reserve
            return;
        guarded([&] {
            if (file_)
                file_->resize(size_);
            else if (scratch_)
                scratch_->resize(size_);
        });
    }

    void writeAt(const std::uint8_t* data, std::size_t n, std::uint64_t offset) override {
        if (failed_.load(std::memory_order_relaxed))
            return;
        guarded([&] {
            const auto at = static_cast<std::int64_t>(offset);
            if (file_)
                file_->writeAt(reinterpret_cast<const char*>(data), std::int64_t(n), at);
            else if (scratch_)
                scratch_->writeAt(reinterpret_cast<const char*>(data), std::int64_t(n), at);
        });
    }

    // Puts the output in place, or throws what failed on the way.
    void finish() {
        if (failure_)
            throw *failure_;
        if (discard_)
            return;
        if (file_) {
            file_->commit();
            return;
        }
        platform::OutputFile out = standardOutput_ ? platform::OutputFile::standardOutput()
                                                   : platform::OutputFile(path_, kOutputOptions);
        std::vector<char> piece(static_cast<std::size_t>(std::min(kPiece, std::max<std::int64_t>(size_, 1))));
        for (std::int64_t at = 0; at < size_;) {
            const std::int64_t got = scratch_->readAt(
                piece.data(), std::min<std::int64_t>(std::int64_t(piece.size()), size_ - at), at);
            if (got == 0)
                throw platform::RuntimeError(platform::kDeviceIoError);
            out.write(piece.data(), got);
            at += got;
        }
        out.commit();
    }

private:
    template <class Work> void guarded(const Work& work) {
        try {
            work();
        } catch (const platform::RuntimeError& error) {
            remember(error);
        }
    }

    void remember(const platform::RuntimeError& error) {
        const std::lock_guard<std::mutex> lock(lock_);
        if (!failure_)
            failure_.emplace(error);
        failed_.store(true, std::memory_order_relaxed);
    }

    std::string path_;
    bool standardOutput_;
    bool discard_;
    std::optional<platform::OutputFile> file_;
    std::unique_ptr<platform::ScratchFile> scratch_;
    std::int64_t size_ = 0;
    std::mutex lock_;
    std::optional<platform::RuntimeError> failure_;
    std::atomic<bool> failed_{false};
};

// The number a size text starts with, as the ratio takes it from the labels.
std::int64_t leadingNumber(std::string_view text) {
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

std::string sizeText(std::int64_t bytes) {
    return std::to_string(bytes) + " bytes";
}

std::string secondsText(float seconds, std::string_view decimalPoint) {
    if (seconds == 0)
        return "0";
    if (std::isnan(seconds))
        return "nan";
    if (std::isinf(seconds))
        return seconds < 0 ? "-inf" : "inf";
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
    std::string result = seconds < 0 ? "-" : "";
    result += whole;
    if (!fraction.empty()) {
        result += decimalPoint;
        result += fraction;
    }
    return result;
}

std::string ratioText(std::string_view destinationSize, std::string_view sourceSize) {
    // In whole numbers: a division in floating point first would show 29 of 100 bytes as 28%.
    const std::int64_t source = leadingNumber(sourceSize);
    if (source == 0)
        return "0%";
    return std::to_string(leadingNumber(destinationSize) * 100 / source) + '%';
}

namespace {

template <class Open>
PackOutcome runJob(PackDirection direction, const Open& open, const std::string& inputPath,
                   const std::string& outputPath, unsigned threads, PackStreams streams) {
    PackOutcome outcome;
    PackStatistics& statistics = outcome.statistics;
    if (threads == 0)
        threads = platform::allowedCores();
    try {
        std::optional<platform::InputFile> file(open());
        std::optional<InputPieces> input;
        try {
            input.emplace(prepareInput(direction, *file, statistics));
        } catch (const huffman::SourceChanged&) {
            input.emplace(spoolInput(direction, *file, statistics)); // shrank since it was opened
        }
        if (input->size() == 0)
            throw JobFailure{emptyInputDescription(direction)};

        platform::Clock& clock = platform::clock();
        const double started = clock.seconds();
        OutputPieces output(outputPath, streams);
        std::uint64_t made = 0;
        for (int attempt = 0;; ++attempt) {
            try {
                made = direction == PackDirection::Pack ? huffman::packPieces(*input, output, threads)
                                                        : huffman::unpackPieces(*input, output, threads);
                if (attempt == 0 && input->grew())
                    throw huffman::SourceChanged();
                break;
            } catch (const huffman::SourceChanged&) {
                if (attempt > 0)
                    throw;
                // Changed while it was read: read once more, in order, to its end.
                input.emplace(spoolInput(direction, *file, statistics));
                if (input->size() == 0)
                    throw JobFailure{emptyInputDescription(direction)};
            }
        }
        const auto elapsed = static_cast<float>(clock.seconds() - started);

        const char16_t point[] = {platform::NumberLocale::system().decimalPoint, 0};
        statistics.timeSpent = secondsText(elapsed, platform::utf8FromUtf16(point)) + " s";
        statistics.destinationSize = sizeText(static_cast<std::int64_t>(made));
        statistics.ratio = ratioText(*statistics.destinationSize, *statistics.sourceSize);
        // Closed before the output is put in place: on Windows a file still open cannot be
        // replaced, and packing a file onto itself replaces its own input.
        input.reset();
        file.reset();
        output.finish();
    } catch (const JobFailure& failure) {
        outcome.failure = failure.description;
        outcome.failedPath = inputPath;
    } catch (const platform::RuntimeError& error) {
        outcome.failure = error.description();
        if (!error.path().empty())
            outcome.failedPath = error.path();
    } catch (const HuffmanError& error) {
        outcome.failure = error.description();
        outcome.failedPath = inputPath;
    } catch (const huffman::SourceChanged&) {
        outcome.failure = platform::standardDescription(platform::kDeviceIoError);
        outcome.failedPath = inputPath;
    } catch (const std::bad_alloc&) {
        outcome.failure = platform::standardDescription(platform::kOutOfMemory);
    } catch (const std::exception& error) {
        outcome.failure = error.what();
    }
    return outcome;
}

} // namespace

PackOutcome runPackJob(PackDirection direction, const std::string& inputPath, const std::string& outputPath,
                       unsigned threads, PackStreams streams) {
    const auto open = [&] {
        return streams.standardInput ? platform::InputFile::standardInput() : platform::InputFile(inputPath);
    };
    return runJob(direction, open, inputPath, outputPath, threads, streams);
}

PackOutcome runPackJob(PackDirection direction, platform::InputFile input, const std::string& inputPath,
                       const std::string& outputPath, unsigned threads) {
    const auto open = [&] { return std::move(input); };
    return runJob(direction, open, inputPath, outputPath, threads, {});
}

} // namespace compression
