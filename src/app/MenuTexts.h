/*
 * Wording that the monitor's menu commands pass to its view.
 */
#pragma once
// The program's title and the captions, prompts and texts that the tray menu's commands show,
// as code page 936 bytes.

inline constexpr const char* kApplicationTitle = "ZarvelCRM来电监视";

inline constexpr const char* kCallTestCaption = "ZarvelCRM来电功能测试";
inline constexpr const char* kCallTestPrompt = "输入电话号码：（模拟有电话打进，ZarvelCRM来电功能是否正常）";
inline constexpr const char* kDialTestCaption = "ZarvelCRM拨号功能测试";
// The comma in the example is the ASCII one that TMonitor::DialStep splits at: "0,02864208800"
// dials "0" first and the rest once the box confirms.
inline constexpr const char* kDialTestPrompt =
    "输入电话号码(拨号仅在II、III型来电盒中支持)：（如果不是直拨电话，请在外线号码和要拨电话号码之间以小写逗号,分割，如：0,02864208800）";
inline constexpr const char* kOutsideLineCaption = "ZarvelCRM设置拨外线号码";
// The number is typed without a comma, as TMonitor adds one before the number to dial; an empty
// answer means no outside line.
inline constexpr const char* kOutsideLinePrompt = "输入拨外线号码：";
inline constexpr const char* kExitQuestion = "如果退出程序，ZarvelCRM来电显示将无法使用，是否退出？";
// One string for a single message, its lines parted by CR LF.
inline constexpr const char* kHelpText =
    "1、来电显示需要硬件支持，若有需要请联系您购买产品的代理，需另行购买；\r\n"
    "2、如果已有硬件，请确认您的电话是否开通来电显示；\r\n"
    "3、如果公司使用了程控交换机，请确认该交换机是否支持来电显示；\r\n"
    "4、将来电显示硬件插入计算机USB端口（不需要安装驱动，只支持win2000及以上操作系统）；\r\n"
    "5、将电话线接入来电显示硬件其中一个端口，另外一个端口连接您的电话机；\r\n"
    "6、上述准备完成，请启动Zarvel来电监视，同时在【ZarvelCRM】内勾选来电显示选项；\r\n"
    "7、至此，系统来电显示功能开始工作：如果来电号码已存于客户联系人电话号码中，则弹出该客户信息，如果没有，则弹出客户新增界面。\r\n"
    "8、如果不是直拨电话，并需要在ZarvelCRM中使用拨号功能，请设置拨外线号码（拨号仅在II、III型来电盒中支持）\r\n"
    "9、如果想检查来电号码是否正常，可以选择【显示窗体】功能，里面能够直观确定\r\n"
    "10、由于距离电信局交换机距离不同，导致电信信号强弱不同，使得来电号码不正常，可以选择【来电信号强弱设置】功能，进行来电信号强弱设置";
