#include "receipt_requests.h"

#include "common/app_error.h"

namespace
{
QCoro::Task<QString> bodyUnless406(QCoro::Task<PortalAnswer> call, QString refusal)
{
    try {
        const PortalAnswer answer = co_await std::move(call);
        if (answer.status == 406)
            throw AppError(refusal);
        co_return answer.text;
    } catch (const std::exception& e) {
        throw rewrapped(e);
    }
}
} // namespace

QCoro::Task<QString> GetRequestScontrini::performRequest(QString from, QString to)
{
    // Bad dates fail before anything is sent.
    try {
        SessionManager::portalDate(from);
        SessionManager::portalDate(to);
    } catch (const std::exception& e) {
        throw rewrapped(e);
    }
    return bodyUnless406(m_session.getRequestScontrini(from, to), ReceiptMessages::rangeTooLong);
}

QCoro::Task<QString> GetRequestScontrino::performRequest(QString number)
{
    return bodyUnless406(m_session.getRequestScontrino(number), ReceiptMessages::numberRefused);
}

QCoro::Task<QString> GetRequestInfoScontrino::performRequest(QString idtrx)
{
    return bodyUnless406(m_session.getRequestInfoScontrino(idtrx), ReceiptMessages::documentRefused);
}

QCoro::Task<QString> GetRequestPage::performRequest()
{
    return bodyUnless406(m_session.getRequestPage(), ReceiptMessages::rangeTooLong);
}
