// log_tags.h - the tags that open every log line, one per operation, and the
// message texts in the ANSI (GBK) code page.
#ifndef RECOGN_LOG_TAGS_H
#define RECOGN_LOG_TAGS_H

#define TAG_INIT "QXIdCardImpl::Init"
#define TAG_DEINIT "DeinitIdCard"
#define TAG_READ_USB "QXIdCardImpl::readUSBdata"
#define TAG_READ_COM "QXIdCardImpl::readCOMdata"
#define TAG_READ_HID "QXIdCardImpl::readHIDdata"
#define TAG_THREAD_FUN "QXIdCardImpl::thread_fun"
#define TAG_THREAD_FUNC "QXIdCardImpl::ThreadFuncIdCard"
#define TAG_START "QXIdCardImpl::StartIdCard"
#define TAG_STOP "QXIdCardImpl::StopIdCard"
#define TAG_READ "QXIdCardImpl::IdCardRead"
#define TAG_RESIDENT "QXIdCardImpl::getGetIdCardInfo"
#define TAG_FOREIGN "QXIdCardImpl::getGetForiIdCardInfo"
#define TAG_GET_PIC "QXIdCardImpl::getPic"
#define TAG_GET_PHOTO "QXIdCardImpl::IdCardGetPhoto"
#define TAG_FIND_READER "QXIdCardImpl::findReader"

// GBK texts (written as bytes so every compiler keeps them as they are).
#define GBK_OPEN_PORT_FAILED "\xb4\xf2\xbf\xaa\xb6\xcb\xbf\xda\xca\xa7\xb0\xdc"  // 打开端口失败
#define GBK_CHECK_STATUS_FAILED "\xbc\xec\xb2\xe2\xd7\xb4\xcc\xac\xca\xa7\xb0\xdc"  // 检测状态失败
#define GBK_GET "\xbb\xf1\xc8\xa1"      // 获取
#define GBK_FAILED "\xca\xa7\xb0\xdc"   // 失败
#define GBK_READ_CARD_FAILED "\xb6\xc1\xbf\xa8\xca\xa7\xb0\xdc"   // 读卡失败
#define GBK_READ_CARD_OK "\xb6\xc1\xbf\xa8\xb3\xc9\xb9\xa6"       // 读卡成功

#endif
