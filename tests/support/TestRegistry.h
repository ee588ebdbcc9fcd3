#pragma once

#include <QObject>

#include <functional>

namespace cardora::test {

// Each test folder builds one executable; every test class in it registers
// itself here and the shared main runs them all (or the one named first on
// the command line).
int registerTest(const char* name, std::function<QObject*()> factory);

} // namespace cardora::test

#define CARDORA_TEST(Class)                                                                   \
    static const int cardora_registered_##Class [[maybe_unused]] =                           \
        ::cardora::test::registerTest(#Class, []() -> QObject* { return new Class; });
