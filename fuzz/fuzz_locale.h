// The two decimal separators every format and conversion runs under; one input byte picks which.
#pragma once

#include <QLocale>
#include <cstdint>

inline void useSeparatorLocale(uint8_t selector)
{
    static const QLocale point = QLocale::c();
    static const QLocale comma(QLocale::German, QLocale::Germany);
    QLocale::setDefault((selector & 1u) != 0 ? comma : point);
}
