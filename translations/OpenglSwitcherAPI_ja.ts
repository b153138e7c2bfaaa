<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja" sourcelanguage="en">
<context>
    <name></name>
    <message>
        <source>No Internet connection found. To fix this error an active connection to Internet is needed. Please check your network adapter settings.</source>
        <translation>インターネット接続が見つかりません。このエラーを解決するには、インターネットへの有効な接続が必要です。ネットワーク アダプターの設定を確認してください。</translation>
    </message>
    <message>
        <source>OpenGL implementation change</source>
        <translation>OpenGL 実装の変更</translation>
    </message>
</context>
<context>
    <name>OpenglErrorDialog</name>
    <message>
        <source>Incompatible OpenGL version</source>
        <translation>互換性のない OpenGL バージョン</translation>
    </message>
    <message>
        <source>Click the link below to download and install the latest driver.</source>
        <translation>下のリンクをクリックして、最新のドライバーをダウンロードしてインストールしてください。</translation>
    </message>
    <message>
        <source>Download driver</source>
        <translation>ドライバーをダウンロード</translation>
    </message>
    <message>
        <source>Use software OpenGL</source>
        <translation>ソフトウェア OpenGL を使用</translation>
    </message>
    <message>
        <source>Please contact &lt;a href=&quot;%1&quot; style=&quot;%2&quot;&gt;%3&lt;/a&gt; to solve this problem.</source>
        <translation>この問題を解決するには、&lt;a href=&quot;%1&quot; style=&quot;%2&quot;&gt;%3&lt;/a&gt; にお問い合わせください。</translation>
    </message>
    <message>
        <source>Update your graphics card driver to improve performance</source>
        <translation>パフォーマンスを向上させるには、グラフィックス カードのドライバーを更新してください</translation>
    </message>
    <message>
        <source>Click the link below to update your graphics card driver. After installing the driver, disable the Use software OpenGL implementation option in the Preferences/</source>
        <translation>下のリンクをクリックして、グラフィックス カードのドライバーを更新してください。ドライバーのインストール後、[環境設定] で [ソフトウェア OpenGL 実装を使用] オプションを無効にしてください。</translation>
    </message>
    <message>
        <source>Lumetra cannot start because your system does not support the necessary OpenGL version</source>
        <translation>お使いのシステムは必要な OpenGL バージョンに対応していないため、Lumetra を起動できません</translation>
    </message>
    <message>
        <source>The program needs to download the software openGL implementation to run on your computer.</source>
        <translation>このコンピューターで実行するには、ソフトウェア OpenGL 実装をダウンロードする必要があります。</translation>
    </message>
    <message>
        <source>Lumetra cannot start because your OpenGL renderer is damaged</source>
        <translation>OpenGL レンダラーが破損しているため、Lumetra を起動できません</translation>
    </message>
    <message>
        <source>The program needs to download the software OpenGL implementation to run on your computer.</source>
        <translation>このコンピューターで実行するには、ソフトウェア OpenGL 実装をダウンロードする必要があります。</translation>
    </message>
    <message>
        <source>Download software OpenGL implementation to improve the stability of work?</source>
        <translation>動作の安定性を向上させるために、ソフトウェア OpenGL 実装をダウンロードしますか？</translation>
    </message>
    <message>
        <source>Your graphics card driver can cause problems with the launch of the program.</source>
        <translation>グラフィックス カードのドライバーが原因で、プログラムの起動に問題が発生する可能性があります。</translation>
    </message>
    <message>
        <source>Lumetra cannot start because of an unknown OpenGL error</source>
        <translation>不明な OpenGL エラーのため、Lumetra を起動できません</translation>
    </message>
    <message>
        <source>Obsolete or incompatible OpenGL version detected.</source>
        <translation>古いか互換性のない OpenGL バージョンが検出されました。</translation>
    </message>
    <message>
        <source>Application may not function properly.</source>
        <translation>アプリケーションが正しく動作しない可能性があります。</translation>
    </message>
    <message>
        <source>Try using software OpenGL implementation.</source>
        <translation>ソフトウェア OpenGL 実装を使用してみてください。</translation>
    </message>
    <message>
        <source>Unknown OpenGL error has been detected.</source>
        <translation>不明な OpenGL エラーが検出されました。</translation>
    </message>
</context>
<context>
    <name>OpenglSwitchHelper</name>
    <message>
        <source>OpenGL implementation change</source>
        <translation>OpenGL 実装の変更</translation>
    </message>
    <message>
        <source>&lt;b&gt;In order to change OpenGL implementation application restart is needed&lt;/b&gt;&lt;br&gt;Do you want to continue?</source>
        <translation>&lt;b&gt;OpenGL 実装を変更するには、アプリケーションの再起動が必要です&lt;/b&gt;&lt;br&gt;続行しますか？</translation>
    </message>
    <message>
        <source>No Internet connection found. To fix this error an active connection to Internet is needed. Please check your network adapter settings.</source>
        <translation>インターネット接続が見つかりません。このエラーを解決するには、インターネットへの有効な接続が必要です。ネットワーク アダプターの設定を確認してください。</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Download driver</source>
        <translation>ドライバーをダウンロード</translation>
    </message>
    <message>
        <source>Downloading required modules. Completed %1 %. Please Wait.</source>
        <translation>必要なモジュールをダウンロードしています。%1 % 完了しました。しばらくお待ちください。</translation>
    </message>
</context>
</TS>
