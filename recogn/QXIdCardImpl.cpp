// QXIdCardImpl.cpp - construction, destruction and emptying of the card-data store.
#include "QXIdCardImpl.h"

#include <cstdio>
#include <cstring>

#include "data_lock.h"

QXIdCardImpl::QXIdCardImpl() {
    InitializeCriticalSection(&m_csData);
    m_hStopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);  // without it the pause is a plain sleep
    std::memset(m_szTempPath, 0, sizeof m_szTempPath);
    std::memset(m_szComPort, 0, sizeof m_szComPort);
    std::memset(idcardData, 0, sizeof idcardData);
    std::memset(idcardImage, 0, sizeof idcardImage);
    std::memset(idcardDataA, 0, sizeof idcardDataA);
    std::memset(idcardImageA, 0, sizeof idcardImageA);
}

QXIdCardImpl::~QXIdCardImpl() {
    DeleteCriticalSection(&m_csData);
    if (m_hStopEvent) CloseHandle(m_hStopEvent);
    // An object whose initialisation never reached the temp directory has no
    // photo file; a name built from the empty buffer would point elsewhere.
    if (m_szTempPath[0] != '\0') {
        char name[MAX_PATH];
        const int n = std::snprintf(name, sizeof name, "%s%s", m_szTempPath, "zp.bmp");
        if (n > 0 && n < static_cast<int>(sizeof name)) DeleteFileA(name);
    }
}

std::string* QXIdCardImpl::residentField(int position) {
    std::string* const fields[kResidentFieldCount] = {
        &m_strName,           &m_strSex,           &m_strNation,         &m_strBirthYear,
        &m_strBirthMonth,     &m_strBirthDay,      &m_strAddress,        &m_strIDNumber,
        &m_strIssuingAuthority, &m_strValidFromYear, &m_strValidFromMonth, &m_strValidFromDay,
        &m_strValidToYear,    &m_strValidToMonth,  &m_strValidToDay,
    };
    return position >= 1 && position <= kResidentFieldCount ? fields[position - 1] : nullptr;
}

std::string* QXIdCardImpl::foreignField(int position) {
    std::string* const fields[kForeignFieldCount] = {
        &m_strForiEnNamePart1,   &m_strForiEnNamePart2,    &m_strForiSex,
        &m_strForiCardNumber,    &m_strForiNationality,    &m_strForiCnName,
        &m_strForiValidFromYear, &m_strForiValidFromMonth, &m_strForiValidFromDay,
        &m_strForiValidToYear,   &m_strForiValidToMonth,   &m_strForiValidToDay,
        &m_strForiBirthYear,     &m_strForiBirthMonth,     &m_strForiBirthDay,
        &m_strForiCardVersion,   &m_strForiAuthorityCode,  &m_strForiCardType,
    };
    return position >= 1 && position <= kForeignFieldCount ? fields[position - 1] : nullptr;
}

void QXIdCardImpl::clearIdCardInfo() {
    DataLock lock(m_csData);
    // Both lists go together whenever either holds anything: a foreigner's card
    // never sets m_strIDNumber, and its fields must not outlive its removal.
    bool any = false;
    for (int i = 1; i <= kResidentFieldCount && !any; ++i) any = !residentField(i)->empty();
    for (int i = 1; i <= kForeignFieldCount && !any; ++i) any = !foreignField(i)->empty();
    if (!any) return;
    for (int i = 1; i <= kResidentFieldCount; ++i) residentField(i)->clear();
    for (int i = 1; i <= kForeignFieldCount; ++i) foreignField(i)->clear();
}
