/*
 * Narrows the cores this process may use to one or two and checks that platform::allowedCores()
 * and huffman::effectiveThreads(0) both follow. The old mask is put back before any result is
 * compared, because a failing QCOMPARE leaves the function at once and the next row would start
 * with fewer cores. The last comparison shows that the count also follows the mask back up.
 */
#include "codec/HuffmanThreads.h"
#include "platform/Cores.h"

#include <QtTest>

#if defined(Q_OS_WIN)
#include <windows.h>
#else
#include <sched.h>
#endif

// "Every core" is every core the process may run on, for the pack job and the codec alike.
class TestCores : public QObject {
    Q_OBJECT

private slots:
    void everyCoreIsEveryAllowedCore_data() {
        QTest::addColumn<unsigned>("cores");
        QTest::newRow("one core") << 1u;
        QTest::newRow("two cores") << 2u;
    }

    void everyCoreIsEveryAllowedCore() {
        QFETCH(unsigned, cores);
        const unsigned machine = platform::allowedCores();
        if (machine < cores)
            QSKIP("this process may not use that many cores");
#if defined(Q_OS_WIN)
        DWORD_PTR before = 0, system = 0;
        QVERIFY(::GetProcessAffinityMask(::GetCurrentProcess(), &before, &system));
        DWORD_PTR mask = 0;
        // Takes the lowest cores already allowed: from a mask of binary 1101, two cores give 0101.
        for (unsigned bit = 0, taken = 0; taken < cores && bit < sizeof mask * 8; ++bit)
            if (before & (DWORD_PTR(1) << bit)) {
                mask |= DWORD_PTR(1) << bit;
                ++taken;
            }
        QVERIFY(::SetProcessAffinityMask(::GetCurrentProcess(), mask));
#else
        cpu_set_t before;
        // Process id 0 stands for the calling thread, here and when the mask is set, so both
        // readings below must be made on this same thread.
        QVERIFY(::sched_getaffinity(0, sizeof before, &before) == 0);
        cpu_set_t fewer;
        CPU_ZERO(&fewer);
        for (unsigned cpu = 0, taken = 0; taken < cores && cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &before)) {
                CPU_SET(cpu, &fewer);
                ++taken;
            }
        QVERIFY(::sched_setaffinity(0, sizeof fewer, &fewer) == 0);
#endif
        const unsigned allowed = platform::allowedCores();
        const unsigned threads = huffman::effectiveThreads(0);
#if defined(Q_OS_WIN)
        ::SetProcessAffinityMask(::GetCurrentProcess(), before);
#else
        ::sched_setaffinity(0, sizeof before, &before);
#endif
        QCOMPARE(allowed, cores);
        QCOMPARE(threads, cores);
        QCOMPARE(platform::allowedCores(), machine);
    }
};

QTEST_GUILESS_MAIN(TestCores)
#include "test_cores.moc"
