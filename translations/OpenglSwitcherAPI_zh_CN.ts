<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name></name>
    <message>
        <source>No Internet connection found. To fix this error an active connection to Internet is needed. Please check your network adapter settings.</source>
        <translation>未找到 Internet 连接。要修复此错误，需要有效的 Internet 连接。请检查网络适配器设置。</translation>
    </message>
    <message>
        <source>OpenGL implementation change</source>
        <translation>更改 OpenGL 实现</translation>
    </message>
</context>
<context>
    <name>OpenglErrorDialog</name>
    <message>
        <source>Incompatible OpenGL version</source>
        <translation>OpenGL 版本不兼容</translation>
    </message>
    <message>
        <source>Click the link below to download and install the latest driver.</source>
        <translation>请单击下面的链接，下载并安装最新的驱动程序。</translation>
    </message>
    <message>
        <source>Download driver</source>
        <translation>下载驱动程序</translation>
    </message>
    <message>
        <source>Use software OpenGL</source>
        <translation>使用软件 OpenGL</translation>
    </message>
    <message>
        <source>Please contact &lt;a href=&quot;%1&quot; style=&quot;%2&quot;&gt;%3&lt;/a&gt; to solve this problem.</source>
        <translation>请联系 &lt;a href=&quot;%1&quot; style=&quot;%2&quot;&gt;%3&lt;/a&gt; 以解决此问题。</translation>
    </message>
    <message>
        <source>Update your graphics card driver to improve performance</source>
        <translation>更新显卡驱动程序以提高性能</translation>
    </message>
    <message>
        <source>Click the link below to update your graphics card driver. After installing the driver, disable the Use software OpenGL implementation option in the Preferences/</source>
        <translation>请单击下面的链接更新显卡驱动程序。安装驱动程序后，请在“首选项”中禁用“使用软件 OpenGL 实现”选项。</translation>
    </message>
    <message>
        <source>Lumetra cannot start because your system does not support the necessary OpenGL version</source>
        <translation>Lumetra 无法启动，因为您的系统不支持所需的 OpenGL 版本</translation>
    </message>
    <message>
        <source>The program needs to download the software openGL implementation to run on your computer.</source>
        <translation>程序需要下载软件 OpenGL 实现才能在您的计算机上运行。</translation>
    </message>
    <message>
        <source>Lumetra cannot start because your OpenGL renderer is damaged</source>
        <translation>Lumetra 无法启动，因为您的 OpenGL 渲染器已损坏</translation>
    </message>
    <message>
        <source>The program needs to download the software OpenGL implementation to run on your computer.</source>
        <translation>程序需要下载软件 OpenGL 实现才能在您的计算机上运行。</translation>
    </message>
    <message>
        <source>Download software OpenGL implementation to improve the stability of work?</source>
        <translation>是否下载软件 OpenGL 实现以提高运行稳定性？</translation>
    </message>
    <message>
        <source>Your graphics card driver can cause problems with the launch of the program.</source>
        <translation>您的显卡驱动程序可能导致程序启动出现问题。</translation>
    </message>
    <message>
        <source>Lumetra cannot start because of an unknown OpenGL error</source>
        <translation>由于未知的 OpenGL 错误，Lumetra 无法启动</translation>
    </message>
    <message>
        <source>Obsolete or incompatible OpenGL version detected.</source>
        <translation>检测到过时或不兼容的 OpenGL 版本。</translation>
    </message>
    <message>
        <source>Application may not function properly.</source>
        <translation>应用程序可能无法正常工作。</translation>
    </message>
    <message>
        <source>Try using software OpenGL implementation.</source>
        <translation>请尝试使用软件 OpenGL 实现。</translation>
    </message>
    <message>
        <source>Unknown OpenGL error has been detected.</source>
        <translation>检测到未知的 OpenGL 错误。</translation>
    </message>
</context>
<context>
    <name>OpenglSwitchHelper</name>
    <message>
        <source>OpenGL implementation change</source>
        <translation>更改 OpenGL 实现</translation>
    </message>
    <message>
        <source>&lt;b&gt;In order to change OpenGL implementation application restart is needed&lt;/b&gt;&lt;br&gt;Do you want to continue?</source>
        <translation>&lt;b&gt;更改 OpenGL 实现需要重新启动应用程序&lt;/b&gt;&lt;br&gt;是否继续？</translation>
    </message>
    <message>
        <source>No Internet connection found. To fix this error an active connection to Internet is needed. Please check your network adapter settings.</source>
        <translation>未找到 Internet 连接。要修复此错误，需要有效的 Internet 连接。请检查网络适配器设置。</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Download driver</source>
        <translation>下载驱动程序</translation>
    </message>
    <message>
        <source>Downloading required modules. Completed %1 %. Please Wait.</source>
        <translation>正在下载所需模块。已完成 %1 %。请稍候。</translation>
    </message>
</context>
</TS>
