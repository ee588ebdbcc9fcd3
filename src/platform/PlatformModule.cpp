#include "platform/PlatformModule.h"

#include "base/Errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

// The private folder as seen from the installed executable's folder; the
// build sets it from its install directories.
#ifndef CARDORA_PRIVATE_DIR_FROM_BIN
#define CARDORA_PRIVATE_DIR_FROM_BIN "../libexec/cardora"
#endif

namespace cardora {

QString PlatformModule::defaultFolder()
{
    return helperDirectory();
}

QString PlatformModule::helperDirectory()
{
    return helperDirectory(QCoreApplication::applicationDirPath());
}

QString PlatformModule::helperDirectory(const QString& executableFolder)
{
    const QString installed =
        QDir::cleanPath(executableFolder + u'/' + QStringLiteral(CARDORA_PRIVATE_DIR_FROM_BIN));
    return QFileInfo(installed).isDir() ? installed : executableFolder;
}

QString PlatformModule::privateExecutable(const QString& name)
{
    return helperDirectory() + u'/' + name;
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
