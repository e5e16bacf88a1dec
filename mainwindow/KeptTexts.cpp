/*
 * Keeps the texts in an array parallel to the sorted KeptTextIds, so that the place of an id found
 * by binary search is also the place of its text.
 */
#include "mainwindow/KeptTexts.h"

#include <QtGlobal>
#include <algorithm>

static_assert(std::ranges::is_sorted(TKeptTexts::KeptTextIds), "the look-up searches the ids");

void TKeptTexts::Refill(const std::function<QString(int id)> &text)
{
    for (size_t k = 0; k < KeptTextIds.size(); ++k)
        texts[k] = text(KeptTextIds[k]);
    OnceMark = QStringLiteral(" (") + text(13099) + u')';
}

const QString &TKeptTexts::operator[](int id) const
{
    // The search gives the first id not below the one asked for, so an id that is not kept lands
    // on a neighbour or the end and has to be compared.
    const auto found = std::ranges::lower_bound(KeptTextIds, id);
    Q_ASSERT_X(found != KeptTextIds.end() && *found == id, "TKeptTexts", "the text is not kept");
    static const QString none;
    return found != KeptTextIds.end() && *found == id ? texts[size_t(found - KeptTextIds.begin())] : none;
}
