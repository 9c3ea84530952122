/*
 * Parses GB18030 INI text into ordered sections of key/value entries and writes it back with CR LF
 * line ends. Section and key lookups ignore case. setValue and remove edit the in-memory vectors,
 * and toBytes, write and save serialize them in stored order. write and save fail when some value
 * has no GB18030 form.
 */
#include "storage/IniFile.h"

#include "common/TextCodec.h"

#include <QFile>

IniFile IniFile::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Settings files are tiny; anything huge is not ours.
    return parse(file.read(1 << 20));
}

IniFile IniFile::parse(const QByteArray& bytes)
{
    IniFile ini;
    Section* current = nullptr;
    for (const QString& raw : TextCodec::splitLines(TextCodec::fromGb18030(bytes))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        // A bracketed line opens a section; a repeated name, such as [Main] after [main],
        // continues the earlier section instead of adding a second one.
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString name = line.mid(1, line.size() - 2).trimmed();
            current = ini.find(name);
            if (!current) {
                ini.sections_.push_back({name, {}});
                current = &ini.sections_.back();
            }
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Lines before any section are dropped, as are lines with no '=' (eq is -1) or with
        // nothing before it (eq is 0).
        if (!current || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        bool replaced = false;
        // A repeated key, compared without case, overwrites the earlier value in place, so the
        // last occurrence wins but keeps the first one's position.
        for (Entry& e : current->entries) {
            if (e.key.compare(key, Qt::CaseInsensitive) == 0) {
                e.value = value;
                replaced = true;
            }
        }
        if (!replaced)
            current->entries.push_back({key, value});
    }
    return ini;
}

IniFile::Section* IniFile::find(const QString& section)
{
    for (Section& s : sections_) {
        if (s.name.compare(section, Qt::CaseInsensitive) == 0)
            return &s;
    }
    return nullptr;
}

const IniFile::Section* IniFile::find(const QString& section) const
{
    // Shares the search with the non-const overload; the cast only lets that overload run, and
    // nothing is changed through it.
    return const_cast<IniFile*>(this)->find(section);
}

QString IniFile::value(const QString& section, const QString& key, const QString& fallback) const
{
    if (const Section* s = find(section)) {
        for (const Entry& e : s->entries) {
            if (e.key.compare(key, Qt::CaseInsensitive) == 0)
                return e.value;
        }
    }
    return fallback;
}

bool IniFile::contains(const QString& section, const QString& key) const
{
    if (const Section* s = find(section)) {
        for (const Entry& e : s->entries) {
            if (e.key.compare(key, Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    return false;
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value)
{
    // Values are single-line; a line break would split the entry.
    QString clean = value;
    clean.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // A missing section is appended at the end, so new settings never reorder existing ones.
    Section* s = find(section);
    if (!s) {
        sections_.push_back({section, {}});
        s = &sections_.back();
    }
    for (Entry& e : s->entries) {
        if (e.key.compare(key, Qt::CaseInsensitive) == 0) {
            e.value = clean;
            return;
        }
    }
    s->entries.push_back({key, clean});
}

void IniFile::remove(const QString& section, const QString& key)
{
    if (Section* s = find(section)) {
        // Removes every entry matching the key without regard to case; the section itself stays,
        // even when it becomes empty.
        std::erase_if(s->entries, [&](const Entry& e) { return e.key.compare(key, Qt::CaseInsensitive) == 0; });
    }
}

std::optional<QByteArray> IniFile::toBytes() const
{
    QStringList lines;
    for (const Section& s : sections_) {
        lines << QLatin1Char('[') + s.name + QLatin1Char(']');
        for (const Entry& e : s.entries)
            lines << e.key + QLatin1Char('=') + e.value;
    }
    lines << QString();  // INI files end with a line end
    return TextCodec::joinCrlf(lines);
}

bool IniFile::write(QIODevice& device) const
{
    const std::optional<QByteArray> bytes = toBytes();
    // False both when a value has no GB18030 form and when the device write fails; the caller
    // cannot tell which.
    return bytes && TextCodec::writeAll(device, *bytes);
}

bool IniFile::save(const QString& path, QString* error) const
{
    const std::optional<QByteArray> bytes = toBytes();
    if (!bytes) {
        // A conversion failure is reported with TextCodec's conversion message, and nothing is
        // written to disk.
        if (error)
            *error = TextCodec::conversionError();
        return false;
    }
    return TextCodec::writeFileAtomically(path, *bytes, error);
}
