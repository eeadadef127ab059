/*
 * Turns the program's arguments into one StartRequest. ArgumentsOf decodes argv without losing a
 * byte, ReadCommandLine parses the result and picks an action, and ArgumentBytes restores a
 * folder's bytes before CheckStartFolder looks at it. Each outcome that ends the program is built
 * by exitWith and carries its text in output or error, so nothing is printed here. The parser's
 * own English texts are put into Czech afterwards, by matching their wording.
 */
#include "ui/CommandLine.h"

#include "ui/StartFolder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <array>
#include <utility>

namespace kvetlor {

namespace {

// The folder and the check keep their defaults, so an Exit request carries only its code and its
// texts.
StartRequest exitWith(int code, QString output, QString error) {
    StartRequest request;
    request.action = StartRequest::Action::Exit;
    request.exitCode = code;
    request.output = std::move(output);
    request.error = std::move(error);
    return request;
}

// The parser's help with its own words in Czech too, whatever the locale: the options are
// described in Czech, and Qt's translation is not loaded before a window is made. The program is
// named as it was called.
QString CzechHelp(QString text, const QString& program) {
    // The parser names the program by the application object's arguments, or by a placeholder
    // before there is one.
    const QString named = QCoreApplication::instance() != nullptr
                              ? QCoreApplication::arguments().constFirst()
                              : QStringLiteral("<executable_name>");
    // The usage line is replaced only when the text starts with exactly these words and this name;
    // otherwise it stays as the parser wrote it.
    const QString usage = QStringLiteral("Usage: ");
    if (text.startsWith(usage + named))
        text.replace(0, usage.size() + named.size(), QStringLiteral("Použití: ") + program);
    // These match the parser's English wording. The line breaks around a heading keep the same
    // word inside a description from being replaced.
    text.replace(QStringLiteral(" [options]"), QStringLiteral(" [volby]"));
    text.replace(QStringLiteral("\nOptions:\n"), QStringLiteral("\nVolby:\n"));
    text.replace(QStringLiteral("\nArguments:\n"), QStringLiteral("\nArgumenty:\n"));
    return text;
}

// The parser's complaint in Czech, for the mistakes it can report.
QString CzechError(const QString& text) {
    // Each pattern is anchored at both ends and captures the option's name, which takes the place
    // of \1 in the Czech text: "Unknown option 'x'." becomes "Neznámá volba „x“."
    static const std::array<std::pair<const char*, const char*>, 4> Patterns{{
        {"^Unknown option '(.*)'\\.$", "Neznámá volba „\\1“."},
        {"^Unknown options: (.*)\\.$", "Neznámé volby: \\1."},
        {"^Missing value after '(.*)'\\.$", "Za volbou „\\1“ chybí hodnota."},
        {"^Unexpected value after '(.*)'\\.$", "Volba „\\1“ nemá hodnotu."},
    }};
    for (const auto& [english, czech] : Patterns) {
        const QRegularExpression pattern(QString::fromUtf8(english));
        if (const QRegularExpressionMatch match = pattern.match(text); match.hasMatch())
            return QString::fromUtf8(czech).replace(QStringLiteral("\\1"), match.captured(1));
    }
    // A complaint that fits no pattern is passed on in the parser's words, so the user still
    // learns what was wrong.
    return text;
}

// What --check prints: the summary a teacher would see at start, or that all is well.
StartRequest CheckReport(const FolderCheck& check) {
    // A refusal is part of the report that was asked for, so it goes to output, not to error. It
    // returns before the survey is used.
    if (!check.accepted())
        return exitWith(2, check.refusal + u'\n', {});
    const QString summary = check.summary();
    const Album& album = check.survey.album;
    int photographs = 0;
    for (int item = 0; item < ItemCount; ++item)
        photographs += static_cast<int>(album.photographs(item).size());
    QString report = summary.isEmpty() ? QString() : summary + QStringLiteral("\n\n");
    report += QStringLiteral("Složka „%1“: počet fotografií %2, rostlin s fotografiemi %3 z %4.\n")
                  .arg(ShownPath(check.folder))
                  .arg(photographs)
                  .arg(ItemCount - static_cast<int>(album.leftOut().size()))
                  .arg(ItemCount);
    return exitWith(check.survey.complete() ? 0 : 1, report, {});
}

} // namespace

// Decodes by hand, one sequence a turn, because an ordinary decoder would put the same replacement
// character for different bad bytes. A bad sequence costs only its first byte, and decoding starts
// again at the next one: the bytes E1 61 give U+DCE1 and then "a".
QString ArgumentText(const std::string& bytes) {
    QString text;
    std::size_t i = 0;
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    while (i < bytes.size()) {
        const unsigned char c = byte(i);
        // Length and lowest code point of the sequence c starts; 0 for a byte that starts none.
        const std::size_t n = c < 0x80         ? 1
                              : (c >> 5) == 6  ? 2
                              : (c >> 4) == 14 ? 3
                              : (c >> 3) == 30 ? 4
                                               : 0;
        // Indexed by the sequence's length n; the entry for 0 is not read, because valid is
        // already false then.
        const char32_t lowest[] = {0, 0, 0x80, 0x800, 0x10000};
        // The mask keeps the first byte's payload and each later byte adds six bits: for C5 BE,
        // 0xC5 gives 5, shifted to 0x140, and 0xBE adds 0x3E, which makes U+017E.
        char32_t code = n == 1 ? c : n == 2 ? c & 0x1f : n == 3 ? c & 0x0f : c & 0x07;
        // A sequence cut off by the end of the text fails here, before the loop could read past
        // the last byte.
        bool valid = n != 0 && i + n <= bytes.size();
        for (std::size_t k = 1; valid && k < n; ++k) {
            valid = (byte(i + k) & 0xc0) == 0x80;
            code = code << 6 | (byte(i + k) & 0x3f);
        }
        // Refuses overlong forms (C0 AF would give 0x2F, below 0x80), codes past U+10FFFF and
        // surrogates. The last matter for the way back: ED B2 80 would give U+DC80, which is also
        // how the lone byte 80 is kept, and ArgumentBytes would return one byte instead of three.
        valid = valid && code >= lowest[n] && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
        if (!valid) {
            // A byte below 0x80 is always valid, so c is at least 0x80 here and the result lies in
            // U+DC80 to U+DCFF, the range ArgumentBytes looks for.
            text += QChar(static_cast<char16_t>(0xdc00 + c));
            ++i;
            continue;
        }
        text += QString::fromUcs4(&code, 1);
        i += n;
    }
    return text;
}

std::string ArgumentBytes(const QString& text) {
    std::string bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // The pair is recognised first because its second half can lie in the range of the kept
        // bytes: U+1F480 is D83D DC80, and its DC80 must not turn into the byte 80.
        const bool pair = QChar::isHighSurrogate(c) && i + 1 < text.size() &&
                          QChar::isLowSurrogate(text[i + 1].unicode());
        if (!pair && c >= 0xdc80 && c <= 0xdcff) {
            bytes += static_cast<char>(c - 0xdc00);
            continue;
        }
        // Both halves of a pair are converted together, as one half alone has no UTF-8 form.
        bytes += text.mid(i, pair ? 2 : 1).toStdString();
        if (pair)
            ++i;
    }
    return bytes;
}

QStringList ArgumentsOf(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << ArgumentText(argv[i]);
    return arguments;
}

// The order of the tests decides what wins when options are combined: a parse error comes before
// --help, --help before --version, and both before the count of folders, so --help with two
// folders still prints the help.
StartRequest ReadCommandLine(const QStringList& arguments, std::chrono::milliseconds limit) {
    const QString program =
        arguments.isEmpty() ? QStringLiteral("kvetlor") : QFileInfo(arguments.first()).fileName();
    const QString hint = QStringLiteral("Nápověda: %1 --help\n").arg(program);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Poznávání osmnácti bobovitých rostlin podle fotografií. Fotografie hledá "
                       "ve SLOŽCE, ve složkách pojmenovaných podle rostlin nebo ve složce obr "
                       "(obr/0, obr/2, obr/3); bez SLOŽKY ve složce obr tam, kde byl spuštěn.\n"
                       "Použití také: kvetlor --check SLOŽKA"));
    // Plain options, not the parser's built-in help and version, so their descriptions are Czech
    // and they take effect only through the isSet tests below.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Zobrazí tuto nápovědu."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Zobrazí verzi programu."));
    const QCommandLineOption choose(
        QStringLiteral("choose-folder"),
        QStringLiteral("Nejdřív nabídne výběr složky s fotografiemi, pak spustí kvíz."));
    const QCommandLineOption check(
        QStringLiteral("check"),
        QStringLiteral("Jen prohlédne SLOŽKU s fotografiemi a vypíše, co v ní chybí; okno "
                       "neotevře."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(choose);
    parser.addOption(check);
    parser.addPositionalArgument(
        QStringLiteral("SLOŽKA"),
        QStringLiteral("Složka s vlastními fotografiemi: se složkami pojmenovanými podle "
                       "rostlin, se složkou obr, nebo sama složka obr."),
        QStringLiteral("[SLOŽKA]"));

    // parse only reports a mistake, where process would print it and end the program itself.
    if (!parser.parse(arguments))
        return exitWith(
            2, {}, QStringLiteral("%1: %2\n%3").arg(program, CzechError(parser.errorText()), hint));
    if (parser.isSet(help))
        return exitWith(0, CzechHelp(parser.helpText(), program), {});
    if (parser.isSet(version))
        return exitWith(0, QStringLiteral("%1 %2\n").arg(program, QStringLiteral(KVETLOR_VERSION)),
                        {});

    const QStringList folders = parser.positionalArguments();
    if (folders.size() > 1)
        return exitWith(2, {},
                        QStringLiteral("%1: zadejte nejvýš jednu složku.\n%2").arg(program, hint));
    if (parser.isSet(check)) {
        if (folders.isEmpty() || parser.isSet(choose))
            return exitWith(2, {},
                            QStringLiteral("%1: --check potřebuje SLOŽKU, a nic dalšího.\n%2")
                                .arg(program, hint));
        return CheckReport(CheckStartFolder(ArgumentBytes(folders.first()), limit));
    }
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
    const FolderCheck checked = CheckStartFolder(ArgumentBytes(folders.first()), limit);
    // Tested before accepted, so that a folder which did not answer in time gets the advice to try
    // again and not just the refusal.
    if (!checked.answered)
        return exitWith(2, {},
                        QStringLiteral("%1: %2 Kvíz proto končí; spusťte jej znovu, až bude "
                                       "složka dostupná, nebo s jinou složkou.\n")
                            .arg(program, checked.refusal));
    if (!checked.accepted())
        return exitWith(2, {}, QStringLiteral("%1: %2\n").arg(program, checked.refusal));
    // Taken from the check, not from the argument, so that folder and check speak of the same
    // path.
    request.folder = checked.folder;
    request.check = checked;
    return request;
}

} // namespace kvetlor
