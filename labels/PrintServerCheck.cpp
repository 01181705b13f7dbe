#include "PrintServerCheck.h"

#if CORVELLA_PRINT_THROUGH_CUPS
#include <cups/cups.h>
#endif

PrintServerCheck PrintServerCheck::lastJob(const QString &printerName)
{
#if CORVELLA_PRINT_THROUGH_CUPS
    const ipp_status_t status = cupsLastError();
    if (status < IPP_STATUS_ERROR_BAD_REQUEST)
        return {};
    PrintServerCheck check{Verdict::refused, QString::fromUtf8(cupsLastErrorString())};
    if (status == IPP_STATUS_ERROR_NOT_FOUND) {
        check.verdict = Verdict::printerGone;
    } else if (status == IPP_STATUS_ERROR_INTERNAL ||
               status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE) {
        // A failed connection and a printer that has gone both come back as the system's error
        // alone ("No such file or directory"): ask the server again, about the printer.
        http_t *server = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(),
                                      1, 5000, nullptr);
        if (!server) {
            check.verdict = Verdict::unreachable;
            return check;
        }
        const QByteArray name = printerName.section(u'/', 0, 0).toUtf8();
        cups_dest_t *dest = cupsGetNamedDest(server, name.constData(), nullptr);
        httpClose(server);
        if (dest)
            cupsFreeDests(1, dest);
        else
            check.verdict = Verdict::printerGone;
    }
    return check;
#else
    Q_UNUSED(printerName)
    return {};
#endif
}
