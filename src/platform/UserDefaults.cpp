#include "platform/UserDefaults.h"

#include <QSettings>

namespace cardora {

UserDefaults::UserDefaults()
    : m_settings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                             QStringLiteral("CardoraSystem"), QStringLiteral("Cardora")))
{
}

UserDefaults::UserDefaults(const QString& iniPath)
    : m_settings(std::make_unique<QSettings>(iniPath, QSettings::IniFormat))
{
}

UserDefaults::~UserDefaults() = default;

UserDefaults& UserDefaults::standard()
{
    static UserDefaults instance;
    return instance;
}

bool UserDefaults::contains(const QString& key) const { return m_settings->contains(key); }
QVariant UserDefaults::value(const QString& key) const { return m_settings->value(key); }

bool UserDefaults::boolValue(const QString& key) const
{
    return m_settings->value(key, false).toBool();
}

std::optional<QString> UserDefaults::string(const QString& key) const
{
    if (!m_settings->contains(key))
        return std::nullopt;
    return m_settings->value(key).toString();
}

std::optional<QByteArray> UserDefaults::data(const QString& key) const
{
    if (!m_settings->contains(key))
        return std::nullopt;
    return m_settings->value(key).toByteArray();
}

qint64 UserDefaults::integer(const QString& key) const
{
    return m_settings->value(key, 0).toLongLong();
}

void UserDefaults::set(const QString& key, const QVariant& value)
{
    m_settings->setValue(key, value);
    m_settings->sync();
}

void UserDefaults::remove(const QString& key)
{
    m_settings->remove(key);
    m_settings->sync();
}

} // namespace cardora
