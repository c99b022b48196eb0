#pragma once

#include "platform/RuntimeError.h"

#include <QtTest>

#include <optional>

// The number of the RuntimeError that work throws, or nothing when it returns normally.
template <class Work> std::optional<int> errorOf(Work&& work) {
    try {
        work();
    } catch (const platform::RuntimeError& error) {
        return error.number();
    }
    return std::nullopt;
}

namespace QTest {
template <> inline char* toString(const std::optional<int>& number) {
    return number ? QTest::toString(*number) : qstrdup("no error");
}
} // namespace QTest
