// A small plot of the calibration: the residual of each line against its wavelength as dots, or
// the new axis less the old against the pixel as a curve. Drawn with QPainter; no interaction.
#pragma once

#include <QString>
#include <QWidget>

#include <vector>

class ResidualPlot : public QWidget {
public:
    enum class Style { Dots, Curve };
    ResidualPlot(Style style, QString xTitle, QString yTitle, QWidget *parent = nullptr);

    void setPoints(std::vector<QPointF> points);
    const std::vector<QPointF> &points() const { return m_points; }

    QSize sizeHint() const override { return {360, 160}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Style m_style;
    QString m_xTitle, m_yTitle;
    std::vector<QPointF> m_points;
};
