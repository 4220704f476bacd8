#pragma once
// The status texts the monitor shows in its log window and sends to the CRM, as the tests
// expect them.
inline constexpr const char* kBusy = "系统处于其他操作中，无法完成拨号请求！";
inline constexpr const char* kInvalid = "电话号码无效，无法完成拨号请求！";
inline constexpr const char* kDialed = "拨号成功，来电盒将在10秒内自动挂断，请摘电话机！";
inline constexpr const char* kNoAnswer = "来电盒没有应答，操作未完成！";
