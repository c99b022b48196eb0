// Prints the decimal point and group separator of every locale Qt knows whose numbers are not
// written as in C, one table row each; scripts/locale-separators.sh builds and runs it.
#include <cstdio>
#include <QLocale>
#include <QMap>
int main() {
    // One locale per name: where scripts share a name (ff_BF in Latin and Adlam), the
    // language's own script.
    QMap<QString, QLocale> byName;
    for (const QLocale& l :
         QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
        const bool own = l.script() == QLocale(l.language()).script();
        if (!byName.contains(l.name()) || own)
            byName.insert(l.name(), l);
    }
    QMap<QString, QPair<QChar, QChar>> rows;
    for (auto it = byName.begin(); it != byName.end(); ++it) {
        const QLocale& l = it.value();
        const QString dp = l.decimalPoint(), gs = l.groupSeparator();
        if (dp.size() != 1 || gs.size() != 1)
            continue;
        const QString language = it.key().section('_', 0, 0);
        const QLocale base(language);
        if (it.key() == base.name()) {
            if (dp != "." || gs != ",")
                rows.insert(language, {dp[0], gs[0]});
        } else if (dp != base.decimalPoint() || gs != base.groupSeparator()) {
            rows.insert(it.key(), {dp[0], gs[0]});
        }
    }
    for (auto it = rows.begin(); it != rows.end(); ++it)
        std::printf("{\"%s\", 0x%04X, 0x%04X},\n", qPrintable(it.key()), it.value().first.unicode(),
                    it.value().second.unicode());
}
