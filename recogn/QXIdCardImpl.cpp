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
    // Only this object's own photo goes: another process sharing the temp
    // folder may have made the zp.bmp there now. (An object whose
    // initialisation never reached the temp directory has no photo.)
    deleteOwnPhoto();
    if (m_hPhotoMutex) CloseHandle(m_hPhotoMutex);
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

bool QXIdCardImpl::holdsCard(bool foreignList) {
    const int count = foreignList ? kForeignFieldCount : kResidentFieldCount;
    for (int i = 1; i <= count; ++i)
        if (!(foreignList ? foreignField(i) : residentField(i))->empty()) return true;
    return false;
}

void QXIdCardImpl::clearIdCardInfo() {
    DataLock lock(m_csData);
    // Both lists go together whenever either holds anything: a foreigner's card
    // never sets m_strIDNumber, and its fields must not outlive its removal.
    if (!holdsCard(false) && !holdsCard(true)) return;
    for (int i = 1; i <= kResidentFieldCount; ++i) residentField(i)->clear();
    for (int i = 1; i <= kForeignFieldCount; ++i) foreignField(i)->clear();
    m_nResidentKind = cardtext::CardKind::Resident;
    m_strPassNumber.clear();
    m_strIssueCount.clear();
    m_wstrName.clear();
    m_wstrAddress.clear();
    m_wstrIssuingAuthority.clear();
    m_nForeignKind = cardtext::CardKind::Foreign;
    m_strForiRenewalCount.clear();
    m_strForiPreviousLink.clear();
    m_wstrForiEnName.clear();
    m_wstrForiCnName.clear();
    // The photo stays: a card taken away leaves its photo retrievable.
}
