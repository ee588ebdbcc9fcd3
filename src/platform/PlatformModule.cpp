#include "platform/PlatformModule.h"

#include "base/Errors.h"

#include <QCoreApplication>
#include <QLibrary>

namespace cardora {

QString PlatformModule::defaultFolder()
{
    return QCoreApplication::applicationDirPath();
}

QFunctionPointer PlatformModule::entry(const QString& name, const char* symbol, const QString& folder)
{
    // A full path, so only our own module is ever loaded, never one found
    // through the library search path.
    const QString path = (folder.isEmpty() ? defaultFolder() : folder) + u'/' + name + QStringLiteral(".so");
    QLibrary library(path);
    if (!library.load())
        throw PlatformError(library.errorString());
    // The library object goes, the module stays: nothing unloads it.
    const QFunctionPointer function = library.resolve(symbol);
    if (!function)
        throw PlatformError(library.errorString());
    return function;
}

} // namespace cardora
