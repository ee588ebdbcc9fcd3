/*
 * Keeps a table of named helper functions and runs the one the command line asks for.
 */
#include "TestRegistry.h"

#include <map>

namespace cardora::test {

namespace {
std::map<QString, std::function<int(const QStringList&)>>& children()
{
    // Created on first use, so registrations made during static initialisation in other source
    // files find it ready.
    static std::map<QString, std::function<int(const QStringList&)>> entries;
    return entries;
}
} // namespace

int registerChild(const char* name, std::function<int(const QStringList& args)> function)
{
    children()[QString::fromLatin1(name)] = std::move(function);
    return int(children().size());
}

std::optional<int> runChildIfAsked(const QStringList& args)
{
    if (args.size() < 3 || args.at(1) != QLatin1String("--child"))
        return std::nullopt;
    const auto child = children().find(args.at(2));
    if (child == children().end()) {
        qWarning("No child mode named %s", qPrintable(args.at(2)));
        return 2;
    }
    // For "exe --child name a b" the function receives "a" and "b".
    return child->second(args.mid(3));
}

} // namespace cardora::test
