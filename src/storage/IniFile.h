#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QIODevice;

// A Windows INI file in GB18030 with CR LF line ends. Keeps unknown sections, keys and their order.
class IniFile {
public:
    // A missing or unreadable file gives an empty INI; junk lines are ignored.
    static IniFile load(const QString& path);
    static IniFile parse(const QByteArray& bytes);

    QString value(const QString& section, const QString& key, const QString& fallback = {}) const;
    bool contains(const QString& section, const QString& key) const;
    void setValue(const QString& section, const QString& key, const QString& value);
    void remove(const QString& section, const QString& key);

    // Nothing when a value has no GB18030 form.
    std::optional<QByteArray> toBytes() const;
    bool write(QIODevice& device) const;
    bool save(const QString& path, QString* error = nullptr) const;

private:
    struct Entry {
        QString key;
        QString value;
    };
    struct Section {
        QString name;
        std::vector<Entry> entries;
    };
    Section* find(const QString& section);
    const Section* find(const QString& section) const;

    std::vector<Section> sections_;
};
