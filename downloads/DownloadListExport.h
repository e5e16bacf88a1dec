#pragma once

#include <QString>

// Fills one copy of the export template's download block; "{url}" fills its first two occurrences, every
// other placeholder only its first.
void FillExportTemplate(const QString &Template, const QString &Name, const QString &URL, const QString &Size,
                        const QString &Category, const QString &SaveTo, const QString &AddDate,
                        const QString &Description, QString &Row);
