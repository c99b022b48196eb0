/*
 * One loop source is included into separate namespaces under different target attributes, and each
 * exported writer forwards its arguments to the copy chosen at run time.
 */
#include "Encoder.h"

// The writers of EncodeLoops.inc in a baseline and a BMI2 variant (see useBmi2()).

namespace huffman::detail {

namespace {

namespace baseline {
#define ZORVIX_LOOPS_TARGET
#include "EncodeLoops.inc"
#undef ZORVIX_LOOPS_TARGET
} // namespace baseline

#if defined(ZORVIX_HUFFMAN_BMI2)
namespace bmi2 {
#define ZORVIX_LOOPS_TARGET ZORVIX_HUFFMAN_TARGET_BMI2
#include "EncodeLoops.inc"
#undef ZORVIX_LOOPS_TARGET
} // namespace bmi2
// Expands to whole return statements, the last lacking its semicolon, so it must end a function
// body.
#define ZORVIX_PICK(call)                                                                                    \
    if (useBmi2())                                                                                           \
        return bmi2::call;                                                                                   \
    return baseline::call
#else
// Without the BMI2 build, neither useBmi2() nor the bmi2 namespace is named.
#define ZORVIX_PICK(call) return baseline::call
#endif

} // namespace

BitCursor writeShortCodes(const BitCursor& at, const std::uint8_t* data, std::size_t size,
                          const std::uint64_t* bits, const std::uint8_t* lengths) {
    // The namespace qualifier in the macro selects the included loop; unqualified, the same name
    // and arguments could call this function again.
    ZORVIX_PICK(writeShortCodes(at, data, size, bits, lengths));
}

BitCursor writeCodePairs(const BitCursor& at, const std::uint8_t* data, std::size_t size,
                         const CodeTable& codes, const PairTables& pairs) {
    ZORVIX_PICK(writeCodePairs(at, data, size, codes, pairs));
}

#undef ZORVIX_PICK

} // namespace huffman::detail
