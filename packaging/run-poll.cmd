@echo off
"%~dp0poll.exe"
pause
