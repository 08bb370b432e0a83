// acceptance_page REPORT.json PICTURE.png [WIDTH]: the report's first page as the PDF shows it.
#include "acceptance_pdf.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>

#include <cstdio>

// Parses a saved report, draws its summary at the wanted width and saves the picture, without
// needing a display. The platform is set before QGuiApplication is constructed, because it is read
// there; a value already set is kept. A width that is not a number converts to 0 and is refused by
// the range check. Exit code 2 means missing arguments, 1 a failed read, check or save.
int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: acceptance_page REPORT.json PICTURE.png [WIDTH]\n");
        return 2;
    }
    QFile file(arguments.at(1));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(arguments.at(1)));
        return 1;
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    const int width = arguments.size() > 3 ? arguments.at(3).toInt() : 1240;
    if (!document.isObject() || width < 100 || width > 10000) {
        std::fprintf(stderr, "not a report, or a width outside 100-10000\n");
        return 1;
    }
    if (!acceptanceSummaryImage(reportFromJson(document.object()), width).save(arguments.at(2))) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(arguments.at(2)));
        return 1;
    }
    return 0;
}
