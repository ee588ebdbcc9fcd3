#pragma once

#include <QByteArray>
#include <QString>

namespace cardora {

// Replaces the file at path atomically with data, creating missing parent
// folders. On failure returns false and, if asked, the reason.
bool writeFileAtomically(const QString& path, const QByteArray& data, QString* error = nullptr);

// Moves a file that could not be read out of the way ("<name>.corrupt-<UTC
// timestamp>") so that defaults written later never replace the user's data.
// Logs a line. Returns the new path, or an empty string if nothing was moved.
QString setAsideCorruptFile(const QString& path);

} // namespace cardora
