// The log-in page: sends the form to POST /login and opens the console on success.
'use strict';

(function () {
  const texts = JSON.parse(document.getElementById('texts').textContent);
  const t = (text) => texts[text] || text;
  const form = document.getElementById('login-form');
  const error = document.getElementById('login-error');

  function show(message) {
    error.textContent = message;
    error.hidden = false;
  }

  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    error.hidden = true;
    let answer;
    try {
      answer = await fetch('/login', {
        method: 'POST',
        headers: {'Content-Type': 'application/x-www-form-urlencoded'},
        body: new URLSearchParams(new FormData(form)).toString(),
        credentials: 'same-origin',
      });
    } catch (e) {
      show(t('无法连接到基准站'));
      return;
    }
    if (answer.ok) {
      window.location.replace('/');
    } else if (answer.status === 429) {
      const wait = answer.headers.get('Retry-After') || '1';
      show(t('登录失败次数过多，请 %s 秒后再试').replace('%s', wait));
    } else {
      show(t('用户名或密码错误'));
      form.elements.password.select();
    }
  });
})();
