#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace cardora {

// An error whose description is the sentence shown to the user. Each
// service derives its own error type from it.
class UserFacingError : public std::exception {
public:
    explicit UserFacingError(QString description);
    const QString& description() const { return m_description; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_description;
    QByteArray m_what;
};

// A failure of the platform (network, file system) passed on unchanged,
// carrying the platform's own text.
class PlatformError : public std::exception {
public:
    explicit PlatformError(QString description, int code = 0);
    const QString& description() const { return m_description; }
    int code() const { return m_code; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_description;
    int m_code;
    QByteArray m_what;
};

// The sentence of any exception, for showing or logging.
QString describeError(const std::exception& error);

} // namespace cardora
