#pragma once

#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class QSettings;

namespace cardora {

// The user-defaults store: small facts about first launch and onboarding,
// and what older versions kept before the JSON files existed.
class UserDefaults {
public:
    // ~/.config/CardoraSystem/Cardora.conf
    static UserDefaults& standard();
    // A store in a file of its own (tests).
    explicit UserDefaults(const QString& iniPath);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    bool contains(const QString& key) const;
    QVariant value(const QString& key) const;
    bool boolValue(const QString& key) const;                   // false when absent
    std::optional<QString> string(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;
    qint64 integer(const QString& key) const;                   // 0 when absent

    void set(const QString& key, const QVariant& value);
    void remove(const QString& key);

private:
    UserDefaults();
    std::unique_ptr<QSettings> m_settings;
};

} // namespace cardora
