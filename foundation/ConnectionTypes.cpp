/*
 * Reads the connection types from a "#"-separated file, translates their names for the screen and
 * turns their speed texts into numbers. Each stage has a fallback instead of an error: a malformed
 * line is dropped, an unknown name is shown as written, and an unreadable speed or an unknown type
 * gets a default.
 */
#include "foundation/ConnectionTypes.h"

#include <algorithm>
#include <array>
#include <span>

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include "foundation/Language.h"
#include "foundation/Numbers.h"

namespace {

// Indexed by "ConnectionType" 0 to 10.
constexpr std::array<double, 11> BufferFactors = {1.0, 0.5, 0.8, 1.0, 1.0, 1.2, 1.5, 2.0, 5.0, 10.0, 10.0};

std::optional<TConnectionType> parseConnectionTypeLine(const QString &line)
{
    // Name and speed text may not hold "#"; the last field takes the rest of the line.
    const QStringList fields = line.split(u'#');
    // Two texts and seven numbers make nine fields.
    if (fields.size() < 9)
        return std::nullopt;
    std::array<qint32, 7> numbers{};
    for (int k = 0; k < 7; ++k) {
        // Fields behind the ninth are joined back to it, so an extra "#" turns a last field of 5
        // into "5#x", which is no integer and drops the line.
        const QString text = k < 6 ? fields[k + 2] : fields.mid(8).join(u'#');
        const auto number = parseInt32Strict(text);
        if (!number)
            return std::nullopt;
        numbers[k] = *number;
    }
    return TConnectionType{fields[0],  fields[1],  numbers[0], numbers[1], numbers[2],
                           numbers[3], numbers[4], numbers[5], numbers[6]};
}

// "a/b" counts as b.
QString speedNumberText(const QString &speedText, qsizetype unitPos)
{
    // For "128/256 KB/s" unitPos is 7, the number part is "128/256" and the result "256".
    const QString number = speedText.left(unitPos);
    const qsizetype slash = number.indexOf(u'/');
    return slash < 0 ? number : number.mid(slash + 1);
}

qint32 clampToInt32(double value)
{
    // Clamped while still a double, because converting one outside the integer's range is
    // undefined; negative values become 0.
    return static_cast<qint32>(std::clamp(value, 0.0, double(UnlimitedSpeed)));
}

// The kinds and units of the shipped connection-type names, with the options form's texts that name them.
struct TConnectionNameWord
{
    const char *English;
    int TextID;
};
constexpr TConnectionNameWord ConnectionKinds[] = {
    {"Modem", 15900}, {"ISDN", 15901}, {"DSL or cable", 15902}, {"Fibre or LAN", 15903}, {"Fibre", 15904}};
constexpr TConnectionNameWord LineSpeedUnits[] = {{"Kbit/s", 15905}, {"Mbit/s", 15906}, {"Gbit/s", 15907}};

int connectionNameTextID(std::span<const TConnectionNameWord> words, const QString &english)
{
    const auto word = std::ranges::find_if(
        words, [&](const TConnectionNameWord &candidate) { return english == QLatin1String(candidate.English); });
    // 0 stands for an unknown word, so no entry of the tables may use it as its text.
    return word == words.end() ? 0 : word->TextID;
}

} // namespace

QString ShownConnectionTypeName(const QString &name, const std::function<QString(int id)> &text)
{
    // "DSL or cable 16 Mbit/s" splits into "DSL or cable", "16" and "Mbit/s", which lead to the
    // texts 15902 and 15906.
    static const QRegularExpression shipped(QStringLiteral("^(.+) ([0-9.]+) ([KMG]bit/s)$"));
    const QRegularExpressionMatch match = shipped.match(name);
    const int kind = match.hasMatch() ? connectionNameTextID(ConnectionKinds, match.captured(1)) : 0;
    const int unit = match.hasMatch() ? connectionNameTextID(LineSpeedUnits, match.captured(3)) : 0;
    // Both words must be known, otherwise the name would come out half translated.
    if (kind == 0 || unit == 0)
        return name;
    // The file writes its speeds locale-free; the screen writes them as every other number it shows.
    const QString speed = match.captured(2).replace(u'.', QLocale().decimalPoint());
    // The speed goes into the unit's text first, and that result into the kind's.
    return FormatTemplate(text(kind), FormatTemplate(text(unit), speed));
}

TConnectionTypeWindowTexts ConnectionTypeWindowTexts(const QString &guessedLanguage)
{
    if (guessedLanguage == u"Ukrainian")
        return {QStringLiteral("Налаштування Tarvelo"),
                QStringLiteral("-= Вкажіть тип вашого Інтернет з'єднання =-"), QStringLiteral("Мова:")};
    if (guessedLanguage == u"Russian")
        return {QStringLiteral("Настройки Tarvelo"),
                QStringLiteral("-= Укажите тип вашего Интернет соединения =-"), QStringLiteral("Язык:")};
    return {QStringLiteral("Select Internet connection type and language"),
            QStringLiteral("-= Specify the type of your Internet connection =-"),
            QStringLiteral("Language:")};
}

QList<TConnectionType> LoadConnectionTypesFile(const QString &fileName)
{
    QList<TConnectionType> rows;
    QFile file(fileName);
    // A file that cannot be opened gives the same empty list as one without a valid line.
    if (!file.open(QIODevice::ReadOnly))
        return rows;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (QString line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (const auto row = parseConnectionTypeLine(line))
            rows.append(*row);
    }
    return rows;
}

qint32 ChannelSpeedFromText(const QString &speedText)
{
    if (const qsizetype kb = speedText.indexOf(QLatin1String(" KB/s")); kb >= 0) {
        // An unreadable number counts as 5, giving 5120. A result of 0, from "0 KB/s" or a
        // negative number, becomes 3072, while 1 stays at 1024.
        const qint64 number = parseInt32Strict(speedNumberText(speedText, kb)).value_or(5);
        const qint32 speed = clampToInt32(double(number) * 1024);
        return speed <= 512 ? 3072 : speed;
    }
    if (const qsizetype mb = speedText.indexOf(QLatin1String(" MB/s")); mb >= 0) {
        const double number = parseDoubleFixed(speedNumberText(speedText, mb)).value_or(1.0);
        // The cap keeps a huge number within 64 bits for the rounding; clampToInt32 then brings it
        // down to the limit. "1.5 MB/s" gives 1572864, and "0.25 MB/s" gives 262144, which is
        // raised to 524288.
        const qint32 speed = clampToInt32(double(roundHalfEven(std::min(number * 1048576, 4e18))));
        return speed <= 524288 ? 524288 : speed;
    }
    return 256000;
}

double BufferFactor(qint32 connectionType)
{
    // The type is used as an index, so one outside 0 to 10 has to be caught here; it gets the
    // neutral factor.
    if (connectionType < 0 || connectionType >= qint32(BufferFactors.size()))
        return 1.0;
    return BufferFactors[connectionType];
}
