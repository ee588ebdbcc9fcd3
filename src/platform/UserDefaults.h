#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace cardora {

// The user-defaults store: small facts about first launch and onboarding,
// and what older versions kept before the JSON files existed. An INI file
// in the format QSettings writes, read by our own reader: only strings,
// numbers, lists and bytes come out of it, never typed objects. A file that
// cannot be read is set aside (logged) and the store starts empty.
class UserDefaults {
public:
    // The application's store (~/.config/CardoraSystem/Cardora.ini), made by
    // its owner: the first store made and still alive.
    static UserDefaults& standard();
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

    QString path() const { return m_path; }

private:
    void load();
    void save();

    QString m_path;
    QVariantMap m_values;
    // False when the file could not be read, or did not parse and could not
    // be moved aside: it is never overwritten then.
    bool m_writable = true;
};

} // namespace cardora
