<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pl" sourcelanguage="en">
<context>
    <name></name>
    <message>
        <source>No Internet connection found. To fix this error an active connection to Internet is needed. Please check your network adapter settings.</source>
        <translation>Nie znaleziono połączenia z Internetem. Aby naprawić ten błąd, potrzebne jest aktywne połączenie z Internetem. Sprawdź ustawienia karty sieciowej.</translation>
    </message>
    <message>
        <source>OpenGL implementation change</source>
        <translation>Zmiana implementacji OpenGL</translation>
    </message>
</context>
<context>
    <name>OpenglErrorDialog</name>
    <message>
        <source>Incompatible OpenGL version</source>
        <translation>Niezgodna wersja OpenGL</translation>
    </message>
    <message>
        <source>Click the link below to download and install the latest driver.</source>
        <translation>Kliknij poniższy link, aby pobrać i zainstalować najnowszy sterownik.</translation>
    </message>
    <message>
        <source>Download driver</source>
        <translation>Pobierz sterownik</translation>
    </message>
    <message>
        <source>Use software OpenGL</source>
        <translation>Użyj programowego OpenGL</translation>
    </message>
    <message>
        <source>Please contact &lt;a href=&quot;%1&quot; style=&quot;%2&quot;&gt;%3&lt;/a&gt; to solve this problem.</source>
        <translation>Aby rozwiązać ten problem, skontaktuj się z &lt;a href=&quot;%1&quot; style=&quot;%2&quot;&gt;%3&lt;/a&gt;.</translation>
    </message>
    <message>
        <source>Update your graphics card driver to improve performance</source>
        <translation>Zaktualizuj sterownik karty graficznej, aby poprawić wydajność</translation>
    </message>
    <message>
        <source>Click the link below to update your graphics card driver. After installing the driver, disable the Use software OpenGL implementation option in the Preferences/</source>
        <translation>Kliknij poniższy link, aby zaktualizować sterownik karty graficznej. Po zainstalowaniu sterownika wyłącz opcję „Użyj programowej implementacji OpenGL” w Preferencjach.</translation>
    </message>
    <message>
        <source>Lumetra cannot start because your system does not support the necessary OpenGL version</source>
        <translation>Nie można uruchomić programu Lumetra, ponieważ system nie obsługuje wymaganej wersji OpenGL</translation>
    </message>
    <message>
        <source>The program needs to download the software openGL implementation to run on your computer.</source>
        <translation>Program musi pobrać programową implementację OpenGL, aby działać na tym komputerze.</translation>
    </message>
    <message>
        <source>Lumetra cannot start because your OpenGL renderer is damaged</source>
        <translation>Nie można uruchomić programu Lumetra, ponieważ renderer OpenGL jest uszkodzony</translation>
    </message>
    <message>
        <source>The program needs to download the software OpenGL implementation to run on your computer.</source>
        <translation>Program musi pobrać programową implementację OpenGL, aby działać na tym komputerze.</translation>
    </message>
    <message>
        <source>Download software OpenGL implementation to improve the stability of work?</source>
        <translation>Pobrać programową implementację OpenGL, aby poprawić stabilność działania?</translation>
    </message>
    <message>
        <source>Your graphics card driver can cause problems with the launch of the program.</source>
        <translation>Sterownik karty graficznej może powodować problemy z uruchomieniem programu.</translation>
    </message>
    <message>
        <source>Lumetra cannot start because of an unknown OpenGL error</source>
        <translation>Nie można uruchomić programu Lumetra z powodu nieznanego błędu OpenGL</translation>
    </message>
    <message>
        <source>Obsolete or incompatible OpenGL version detected.</source>
        <translation>Wykryto przestarzałą lub niezgodną wersję OpenGL.</translation>
    </message>
    <message>
        <source>Application may not function properly.</source>
        <translation>Aplikacja może nie działać prawidłowo.</translation>
    </message>
    <message>
        <source>Try using software OpenGL implementation.</source>
        <translation>Spróbuj użyć programowej implementacji OpenGL.</translation>
    </message>
    <message>
        <source>Unknown OpenGL error has been detected.</source>
        <translation>Wykryto nieznany błąd OpenGL.</translation>
    </message>
</context>
<context>
    <name>OpenglSwitchHelper</name>
    <message>
        <source>OpenGL implementation change</source>
        <translation>Zmiana implementacji OpenGL</translation>
    </message>
    <message>
        <source>&lt;b&gt;In order to change OpenGL implementation application restart is needed&lt;/b&gt;&lt;br&gt;Do you want to continue?</source>
        <translation>&lt;b&gt;Zmiana implementacji OpenGL wymaga ponownego uruchomienia aplikacji&lt;/b&gt;&lt;br&gt;Czy chcesz kontynuować?</translation>
    </message>
    <message>
        <source>No Internet connection found. To fix this error an active connection to Internet is needed. Please check your network adapter settings.</source>
        <translation>Nie znaleziono połączenia z Internetem. Aby naprawić ten błąd, potrzebne jest aktywne połączenie z Internetem. Sprawdź ustawienia karty sieciowej.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Anuluj</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Download driver</source>
        <translation>Pobierz sterownik</translation>
    </message>
    <message>
        <source>Downloading required modules. Completed %1 %. Please Wait.</source>
        <translation>Pobieranie wymaganych modułów. Ukończono %1 %. Proszę czekać.</translation>
    </message>
</context>
</TS>
