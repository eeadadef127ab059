#include "ui/CommandLine.h"

#include "ui/StartFolder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

namespace kvetlor {

namespace {

StartRequest exitWith(int code, QString output, QString error) {
    StartRequest request;
    request.action = StartRequest::Action::Exit;
    request.exitCode = code;
    request.output = std::move(output);
    request.error = std::move(error);
    return request;
}

} // namespace

QStringList ArgumentsOf(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

StartRequest ReadCommandLine(const QStringList& arguments) {
    const QString program =
        arguments.isEmpty() ? QStringLiteral("kvetlor") : QFileInfo(arguments.first()).fileName();
    const QString hint = QStringLiteral("Nápověda: %1 --help\n").arg(program);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Poznávání osmnácti bobovitých rostlin podle fotografií. Fotografie hledá "
                       "ve složce obr (obr/0, obr/2, obr/3) uvnitř SLOŽKY, bez ní tam, kde byl "
                       "spuštěn."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Zobrazí tuto nápovědu."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Zobrazí verzi programu."));
    const QCommandLineOption choose(
        QStringLiteral("choose-folder"),
        QStringLiteral("Nejdřív nabídne výběr složky s fotografiemi, pak spustí kvíz."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(choose);
    parser.addPositionalArgument(
        QStringLiteral("SLOŽKA"),
        QStringLiteral("Složka se složkou obr, nebo sama složka obr, s vlastními fotografiemi."),
        QStringLiteral("[SLOŽKA]"));

    if (!parser.parse(arguments))
        return exitWith(2, {}, QStringLiteral("%1: %2\n%3").arg(program, parser.errorText(), hint));
    if (parser.isSet(help)) {
        // The parser names the program by the application object's arguments, or by a
        // placeholder before there is one; the name is the one the program was called by.
        const QString named = QCoreApplication::instance() != nullptr
                                  ? QCoreApplication::arguments().constFirst()
                                  : QStringLiteral("<executable_name>");
        QString text = parser.helpText();
        const QString usage = QStringLiteral("Usage: ");
        if (text.startsWith(usage + named))
            text.replace(usage.size(), named.size(), program);
        return exitWith(0, text, {});
    }
    if (parser.isSet(version))
        return exitWith(0, QStringLiteral("%1 %2\n").arg(program, QStringLiteral(KVETLOR_VERSION)),
                        {});

    const QStringList folders = parser.positionalArguments();
    if (folders.size() > 1)
        return exitWith(2, {},
                        QStringLiteral("%1: zadejte nejvýš jednu složku.\n%2").arg(program, hint));
    if (parser.isSet(choose)) {
        if (!folders.isEmpty())
            return exitWith(2, {},
                            QStringLiteral("%1: buď --choose-folder, nebo SLOŽKA, ne obojí.\n%2")
                                .arg(program, hint));
        StartRequest request;
        request.action = StartRequest::Action::ChooseFolder;
        return request;
    }

    StartRequest request;
    if (folders.isEmpty())
        return request;
    const FolderCheck check = CheckStartFolder(folders.first());
    if (!check.accepted())
        return exitWith(2, {}, QStringLiteral("%1: %2\n").arg(program, check.refusal));
    request.folder = check.folder;
    return request;
}

} // namespace kvetlor
