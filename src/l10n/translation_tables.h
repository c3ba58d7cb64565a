/*
 * Fixed table of 132 rows of non-owning text views, so the characters behind them must outlive
 * their readers.
 */
#pragma once

#include <QStringView>

#include <array>

namespace mivo {

struct TranslationRow
{
    QStringView key;
    QStringView en;
    QStringView zh;
    QStringView ja;
};

inline constexpr std::size_t translationKeyCount = 132;

const std::array<TranslationRow, translationKeyCount> &translationRows();

} // namespace mivo
