#pragma once

#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

namespace cardora::test {

// Each test folder builds one executable; every test class in it registers
// itself here and the shared main runs them all (or the one named first on
// the command line).
int registerTest(const char* name, std::function<QObject*()> factory);

// A test executable can start itself as a helper process (a window of
// "another application"): `<exe> --child <name> [args...]` runs the function
// registered under name inside a QApplication and exits with its result.
int registerChild(const char* name, std::function<int(const QStringList& args)> function);
// The exit code of the child mode the arguments ask for; nothing when they
// ask for none.
std::optional<int> runChildIfAsked(const QStringList& args);

} // namespace cardora::test

#define CARDORA_TEST(Class)                                                                   \
    static const int cardora_registered_##Class [[maybe_unused]] =                           \
        ::cardora::test::registerTest(#Class, []() -> QObject* { return new Class; });

#define CARDORA_TEST_CHILD(name, function)                                                    \
    static const int cardora_child_##name [[maybe_unused]] =                                 \
        ::cardora::test::registerChild(#name, function);
