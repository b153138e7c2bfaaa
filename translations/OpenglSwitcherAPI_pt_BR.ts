<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR" sourcelanguage="en">
<context>
    <name></name>
    <message>
        <source>No Internet connection found. To fix this error an active connection to Internet is needed. Please check your network adapter settings.</source>
        <translation>Nenhuma conexão com a Internet encontrada. Para corrigir este erro, é necessária uma conexão ativa com a Internet. Verifique as configurações do seu adaptador de rede.</translation>
    </message>
    <message>
        <source>OpenGL implementation change</source>
        <translation>Alteração da implementação do OpenGL</translation>
    </message>
</context>
<context>
    <name>OpenglErrorDialog</name>
    <message>
        <source>Incompatible OpenGL version</source>
        <translation>Versão do OpenGL incompatível</translation>
    </message>
    <message>
        <source>Click the link below to download and install the latest driver.</source>
        <translation>Clique no link abaixo para baixar e instalar o driver mais recente.</translation>
    </message>
    <message>
        <source>Download driver</source>
        <translation>Baixar driver</translation>
    </message>
    <message>
        <source>Use software OpenGL</source>
        <translation>Usar OpenGL por software</translation>
    </message>
    <message>
        <source>Please contact &lt;a href=&quot;%1&quot; style=&quot;%2&quot;&gt;%3&lt;/a&gt; to solve this problem.</source>
        <translation>Entre em contato com &lt;a href=&quot;%1&quot; style=&quot;%2&quot;&gt;%3&lt;/a&gt; para resolver este problema.</translation>
    </message>
    <message>
        <source>Update your graphics card driver to improve performance</source>
        <translation>Atualize o driver da sua placa de vídeo para melhorar o desempenho</translation>
    </message>
    <message>
        <source>Click the link below to update your graphics card driver. After installing the driver, disable the Use software OpenGL implementation option in the Preferences/</source>
        <translation>Clique no link abaixo para atualizar o driver da sua placa de vídeo. Depois de instalar o driver, desative a opção “Usar a implementação do OpenGL por software” nas Preferências.</translation>
    </message>
    <message>
        <source>Lumetra cannot start because your system does not support the necessary OpenGL version</source>
        <translation>O Lumetra não pode ser iniciado porque o seu sistema não é compatível com a versão necessária do OpenGL</translation>
    </message>
    <message>
        <source>The program needs to download the software openGL implementation to run on your computer.</source>
        <translation>O programa precisa baixar a implementação do OpenGL por software para funcionar no seu computador.</translation>
    </message>
    <message>
        <source>Lumetra cannot start because your OpenGL renderer is damaged</source>
        <translation>O Lumetra não pode ser iniciado porque o seu renderizador OpenGL está danificado</translation>
    </message>
    <message>
        <source>The program needs to download the software OpenGL implementation to run on your computer.</source>
        <translation>O programa precisa baixar a implementação do OpenGL por software para funcionar no seu computador.</translation>
    </message>
    <message>
        <source>Download software OpenGL implementation to improve the stability of work?</source>
        <translation>Baixar a implementação do OpenGL por software para melhorar a estabilidade?</translation>
    </message>
    <message>
        <source>Your graphics card driver can cause problems with the launch of the program.</source>
        <translation>O driver da sua placa de vídeo pode causar problemas na inicialização do programa.</translation>
    </message>
    <message>
        <source>Lumetra cannot start because of an unknown OpenGL error</source>
        <translation>O Lumetra não pode ser iniciado devido a um erro desconhecido do OpenGL</translation>
    </message>
    <message>
        <source>Obsolete or incompatible OpenGL version detected.</source>
        <translation>Versão do OpenGL obsoleta ou incompatível detectada.</translation>
    </message>
    <message>
        <source>Application may not function properly.</source>
        <translation>O aplicativo pode não funcionar corretamente.</translation>
    </message>
    <message>
        <source>Try using software OpenGL implementation.</source>
        <translation>Tente usar a implementação do OpenGL por software.</translation>
    </message>
    <message>
        <source>Unknown OpenGL error has been detected.</source>
        <translation>Foi detectado um erro desconhecido do OpenGL.</translation>
    </message>
</context>
<context>
    <name>OpenglSwitchHelper</name>
    <message>
        <source>OpenGL implementation change</source>
        <translation>Alteração da implementação do OpenGL</translation>
    </message>
    <message>
        <source>&lt;b&gt;In order to change OpenGL implementation application restart is needed&lt;/b&gt;&lt;br&gt;Do you want to continue?</source>
        <translation>&lt;b&gt;Para alterar a implementação do OpenGL, é necessário reiniciar o aplicativo&lt;/b&gt;&lt;br&gt;Deseja continuar?</translation>
    </message>
    <message>
        <source>No Internet connection found. To fix this error an active connection to Internet is needed. Please check your network adapter settings.</source>
        <translation>Nenhuma conexão com a Internet encontrada. Para corrigir este erro, é necessária uma conexão ativa com a Internet. Verifique as configurações do seu adaptador de rede.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Download driver</source>
        <translation>Baixar driver</translation>
    </message>
    <message>
        <source>Downloading required modules. Completed %1 %. Please Wait.</source>
        <translation>Baixando os módulos necessários. %1 % concluído. Aguarde.</translation>
    </message>
</context>
</TS>
