<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko" sourcelanguage="en">
<context>
    <name></name>
    <message>
        <source>No Internet connection found. To fix this error an active connection to Internet is needed. Please check your network adapter settings.</source>
        <translation>인터넷 연결을 찾을 수 없습니다. 이 오류를 해결하려면 활성 인터넷 연결이 필요합니다. 네트워크 어댑터 설정을 확인하십시오.</translation>
    </message>
    <message>
        <source>OpenGL implementation change</source>
        <translation>OpenGL 구현 변경</translation>
    </message>
</context>
<context>
    <name>OpenglErrorDialog</name>
    <message>
        <source>Incompatible OpenGL version</source>
        <translation>호환되지 않는 OpenGL 버전</translation>
    </message>
    <message>
        <source>Click the link below to download and install the latest driver.</source>
        <translation>아래 링크를 클릭하여 최신 드라이버를 다운로드하고 설치하십시오.</translation>
    </message>
    <message>
        <source>Download driver</source>
        <translation>드라이버 다운로드</translation>
    </message>
    <message>
        <source>Use software OpenGL</source>
        <translation>소프트웨어 OpenGL 사용</translation>
    </message>
    <message>
        <source>Please contact &lt;a href=&quot;%1&quot; style=&quot;%2&quot;&gt;%3&lt;/a&gt; to solve this problem.</source>
        <translation>이 문제를 해결하려면 &lt;a href=&quot;%1&quot; style=&quot;%2&quot;&gt;%3&lt;/a&gt;에 문의하십시오.</translation>
    </message>
    <message>
        <source>Update your graphics card driver to improve performance</source>
        <translation>성능을 향상하려면 그래픽 카드 드라이버를 업데이트하십시오</translation>
    </message>
    <message>
        <source>Click the link below to update your graphics card driver. After installing the driver, disable the Use software OpenGL implementation option in the Preferences/</source>
        <translation>아래 링크를 클릭하여 그래픽 카드 드라이버를 업데이트하십시오. 드라이버를 설치한 후 환경 설정에서 '소프트웨어 OpenGL 구현 사용' 옵션을 해제하십시오.</translation>
    </message>
    <message>
        <source>Lumetra cannot start because your system does not support the necessary OpenGL version</source>
        <translation>시스템이 필요한 OpenGL 버전을 지원하지 않아 Lumetra을(를) 시작할 수 없습니다</translation>
    </message>
    <message>
        <source>The program needs to download the software openGL implementation to run on your computer.</source>
        <translation>이 컴퓨터에서 실행하려면 프로그램이 소프트웨어 OpenGL 구현을 다운로드해야 합니다.</translation>
    </message>
    <message>
        <source>Lumetra cannot start because your OpenGL renderer is damaged</source>
        <translation>OpenGL 렌더러가 손상되어 Lumetra을(를) 시작할 수 없습니다</translation>
    </message>
    <message>
        <source>The program needs to download the software OpenGL implementation to run on your computer.</source>
        <translation>이 컴퓨터에서 실행하려면 프로그램이 소프트웨어 OpenGL 구현을 다운로드해야 합니다.</translation>
    </message>
    <message>
        <source>Download software OpenGL implementation to improve the stability of work?</source>
        <translation>작업 안정성을 높이기 위해 소프트웨어 OpenGL 구현을 다운로드하시겠습니까?</translation>
    </message>
    <message>
        <source>Your graphics card driver can cause problems with the launch of the program.</source>
        <translation>그래픽 카드 드라이버로 인해 프로그램 실행에 문제가 발생할 수 있습니다.</translation>
    </message>
    <message>
        <source>Lumetra cannot start because of an unknown OpenGL error</source>
        <translation>알 수 없는 OpenGL 오류로 인해 Lumetra을(를) 시작할 수 없습니다</translation>
    </message>
    <message>
        <source>Obsolete or incompatible OpenGL version detected.</source>
        <translation>오래되었거나 호환되지 않는 OpenGL 버전이 감지되었습니다.</translation>
    </message>
    <message>
        <source>Application may not function properly.</source>
        <translation>응용 프로그램이 제대로 작동하지 않을 수 있습니다.</translation>
    </message>
    <message>
        <source>Try using software OpenGL implementation.</source>
        <translation>소프트웨어 OpenGL 구현을 사용해 보십시오.</translation>
    </message>
    <message>
        <source>Unknown OpenGL error has been detected.</source>
        <translation>알 수 없는 OpenGL 오류가 감지되었습니다.</translation>
    </message>
</context>
<context>
    <name>OpenglSwitchHelper</name>
    <message>
        <source>OpenGL implementation change</source>
        <translation>OpenGL 구현 변경</translation>
    </message>
    <message>
        <source>&lt;b&gt;In order to change OpenGL implementation application restart is needed&lt;/b&gt;&lt;br&gt;Do you want to continue?</source>
        <translation>&lt;b&gt;OpenGL 구현을 변경하려면 응용 프로그램을 다시 시작해야 합니다&lt;/b&gt;&lt;br&gt;계속하시겠습니까?</translation>
    </message>
    <message>
        <source>No Internet connection found. To fix this error an active connection to Internet is needed. Please check your network adapter settings.</source>
        <translation>인터넷 연결을 찾을 수 없습니다. 이 오류를 해결하려면 활성 인터넷 연결이 필요합니다. 네트워크 어댑터 설정을 확인하십시오.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Download driver</source>
        <translation>드라이버 다운로드</translation>
    </message>
    <message>
        <source>Downloading required modules. Completed %1 %. Please Wait.</source>
        <translation>필요한 모듈을 다운로드하는 중입니다. %1 % 완료되었습니다. 잠시 기다려 주십시오.</translation>
    </message>
</context>
</TS>
