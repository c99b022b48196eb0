#include "shell/OpenFile.h"

namespace shell {

bool isFileToOpen(const QStringList& arguments) {
    if (arguments.size() != 1)
        return false;
    const QString& argument = arguments.front();
    static const QStringList commands = {QStringLiteral("pack"), QStringLiteral("unpack"),
                                         QStringLiteral("encrypt"), QStringLiteral("decrypt")};
    return !argument.isEmpty() && !argument.startsWith(u'-') && !commands.contains(argument);
}

} // namespace shell
